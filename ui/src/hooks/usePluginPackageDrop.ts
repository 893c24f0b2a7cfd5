import { useEffect, useRef, useState, useLayoutEffect } from 'react';
import { dropChangedPlugins, isPluginPackageName, pluginDropToast, type PluginDropResult } from '../lib/pluginDropSummary';
import { pushToast } from '../lib/uiFeedback';
import { pluginEvents } from '../services/pluginEvents';
import type { PluginInstallResult } from '../types/api';

export type PluginPackageInstaller = (data: Uint8Array, fileName: string) => Promise<PluginInstallResult>;

const INTERNAL_DRAG_TYPE_PREFIX = 'application/x-vantrel-';

function dragTypes(event: DragEvent): string[] {
  return Array.from(event.dataTransfer?.types ?? []);
}

function isInternalDrag(event: DragEvent): boolean {
  return dragTypes(event).some((type) => type.startsWith(INTERNAL_DRAG_TYPE_PREFIX));
}

async function installAll(files: File[], install: PluginPackageInstaller): Promise<PluginDropResult[]> {
  const drops: PluginDropResult[] = [];
  for (const file of files) {
    try {
      const data = new Uint8Array(await file.arrayBuffer());
      drops.push({ fileName: file.name, result: await install(data, file.name) });
    } catch (thrown) {
      console.error('[plugin install]', file.name, thrown);
      drops.push({ fileName: file.name, thrown });
    }
  }
  return drops;
}

/**
 * Installs `.vtplugin` packages dropped anywhere on the window; returns whether the drop overlay
 * shows. Drags of the app's own tabs and panes are left alone.
 */
export function usePluginPackageDrop(install: PluginPackageInstaller): boolean {
  const [overlayShown, setOverlayShown] = useState(false);
  const installRef = useRef(install);
  useLayoutEffect(() => {
    installRef.current = install;
  });

  useEffect(() => {
    let depth = 0;
    let pluginDrag = false;

    const onDragEnter = (event: DragEvent) => {
      event.preventDefault();
      if (isInternalDrag(event)) return;
      if (depth === 0) pluginDrag = dragTypes(event).includes('Files');
      if (!pluginDrag) return;
      depth += 1;
      if (depth === 1) setOverlayShown(true);
    };
    const onDragLeave = (event: DragEvent) => {
      if (isInternalDrag(event) || !pluginDrag) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) {
        pluginDrag = false;
        setOverlayShown(false);
      }
    };
    const onDragOver = (event: DragEvent) => {
      // The app's own drags keep the effect their target chose: 'copy' would refuse a 'move' and lose the drop.
      if (isInternalDrag(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    };
    const onDrop = (event: DragEvent) => {
      event.preventDefault();
      depth = 0;
      pluginDrag = false;
      setOverlayShown(false);
      const packages = Array.from(event.dataTransfer?.files ?? []).filter((file) => isPluginPackageName(file.name));
      if (packages.length === 0) return;
      void installAll(packages, installRef.current).then((drops) => {
        if (dropChangedPlugins(drops)) pluginEvents.emit('app:plugin-rescan');
        const toast = pluginDropToast(drops);
        if (toast) pushToast(toast.message, { tone: toast.tone });
      });
    };

    document.addEventListener('dragenter', onDragEnter);
    document.addEventListener('dragleave', onDragLeave);
    document.addEventListener('dragover', onDragOver);
    document.addEventListener('drop', onDrop);
    return () => {
      document.removeEventListener('dragenter', onDragEnter);
      document.removeEventListener('dragleave', onDragLeave);
      document.removeEventListener('dragover', onDragOver);
      document.removeEventListener('drop', onDrop);
    };
  }, []);

  return overlayShown;
}
