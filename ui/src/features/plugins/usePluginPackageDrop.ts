import { useEffect, useState } from 'react';
import { listenForDrops } from '../../lib/dropListeners';
import { pushToast } from '../../lib/uiFeedback';
import { pluginEvents } from '../../services/pluginEvents';
import { dropChangedPlugins, isPluginPackageName, pluginDropToast, type PluginDropResult } from './pluginDropSummary';
import {
  droppedPackages,
  installPackage,
  isClaimedDrop,
  isFileDrag,
  isOwnDrag,
  mayCarryPackage,
  watchDesktopDropPaths,
  type DroppedPackage,
  type PackageInstaller,
} from './droppedPackages';
import { logError } from '../../lib/log';

async function installAll(packages: DroppedPackage[], installer: PackageInstaller): Promise<PluginDropResult[]> {
  const drops: PluginDropResult[] = [];
  for (const pkg of packages) {
    try {
      drops.push({ fileName: pkg.fileName, result: await installPackage(pkg, installer) });
    } catch (thrown) {
      logError('plugin install', pkg.fileName, thrown);
      drops.push({ fileName: pkg.fileName, thrown });
    }
  }
  return drops;
}

const typesOf = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []);

/**
 * Installs `.vtplugin` packages dropped anywhere on the window, from the page or the desktop;
 * returns whether the drop overlay shows. Drags of the app's own tabs and panes are left alone,
 * and so is a drop that the Plugins tab already took.
 */
export function usePluginPackageDrop(installer: PackageInstaller): boolean {
  const [overlayShown, setOverlayShown] = useState(false);

  useEffect(() => {
    watchDesktopDropPaths();
    let depth = 0;
    let fileDrag = false;

    // The window's notice of the dragged paths may come after the drag has entered.
    const showForPackages = (event: DragEvent) => setOverlayShown(mayCarryPackage(typesOf(event), isPluginPackageName));
    const onDragEnter = (event: DragEvent) => {
      event.preventDefault();
      if (isOwnDrag(typesOf(event))) return;
      if (depth === 0) fileDrag = isFileDrag(typesOf(event));
      if (!fileDrag) return;
      depth += 1;
      if (depth === 1) showForPackages(event);
    };
    const onDragLeave = (event: DragEvent) => {
      if (isOwnDrag(typesOf(event)) || !fileDrag) return;
      depth = Math.max(0, depth - 1);
      if (depth === 0) {
        fileDrag = false;
        setOverlayShown(false);
      }
    };
    const onDragOver = (event: DragEvent) => {
      // The app's own drags keep the effect their target chose: 'copy' would refuse a 'move' and lose the drop.
      if (isOwnDrag(typesOf(event))) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
      if (fileDrag) showForPackages(event);
    };
    // Before any target: one that takes a drop for itself (a file browser row) stops it there.
    const onDropStarts = () => {
      depth = 0;
      fileDrag = false;
      setOverlayShown(false);
    };
    const onDrop = (event: DragEvent) => {
      event.preventDefault();
      if (isClaimedDrop(event)) return;
      const packages = droppedPackages(event.dataTransfer).filter((pkg) => isPluginPackageName(pkg.fileName));
      if (packages.length === 0) return;
      void installAll(packages, installer).then((drops) => {
        if (dropChangedPlugins(drops)) pluginEvents.emit('app:plugin-rescan');
        const toast = pluginDropToast(drops);
        if (toast) pushToast(toast.message, { tone: toast.tone });
      });
    };

    document.addEventListener('drop', onDropStarts, true);
    const stopListening = listenForDrops(document, { dragenter: onDragEnter, dragleave: onDragLeave, dragover: onDragOver, drop: onDrop });
    return () => {
      document.removeEventListener('drop', onDropStarts, true);
      stopListening();
    };
  }, [installer]);

  return overlayShown;
}
