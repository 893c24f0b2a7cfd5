import { memo, useEffect, useMemo, useRef, useState, type ComponentProps, type MouseEvent } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { markdownCutter } from './markdownBlocks';
import { isOpenableLink } from './panelRules';

const COPIED_SHOWN_MS = 1500;

function CodeBlock({ language, text }: { language: string; text: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const copy = async () => {
    if (!(await window.api.clipboard.writeText(text).catch(() => false))) return;
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_SHOWN_MS);
  };
  return (
    <div className="ai-code-block">
      <div className="ai-code-block__head">
        <span>{language || 'text'}</span>
        <button type="button" className="ai-code-block__copy" onClick={() => void copy()} aria-label="Copy code">
          {copied ? '✓' : 'Copy'}
        </button>
      </div>
      <pre>
        <code>{text}</code>
      </pre>
    </div>
  );
}

// A link leaves through the desktop's opener; the panel's own view never navigates.
function openLink(event: MouseEvent<HTMLAnchorElement>, href: string | undefined) {
  event.preventDefault();
  if (isOpenableLink(href)) void window.api.util.openExternal(href.trim());
}

const components: Components = {
  a: ({ href, children }: ComponentProps<'a'>) => (
    <a href={href} onClick={(event) => openLink(event, href)} rel="noreferrer">
      {children}
    </a>
  ),
  code: ({ className, children }: ComponentProps<'code'>) => {
    const text = String(children ?? '');
    const language = /language-(\S+)/.exec(className ?? '')?.[1];
    if (!language && !text.includes('\n')) return <code className="ai-inline-code">{children}</code>;
    return <CodeBlock language={language ?? ''} text={text.replace(/\n$/, '')} />;
  },
  // The code block draws its own frame.
  pre: ({ children }: ComponentProps<'pre'>) => <>{children}</>,
};

const plugins = [remarkGfm];

// Parsed once per text: the blocks a streaming reply has finished keep their parse.
const MarkdownBlock = memo(function MarkdownBlock({ text }: { text: string }) {
  return (
    <Markdown remarkPlugins={plugins} components={components}>
      {text}
    </Markdown>
  );
});

export const MarkdownReply = memo(function MarkdownReply({ text }: { text: string }) {
  // Keeps the last cut: a streaming reply reads only its new end to find its blocks.
  const [cutBlocks] = useState(markdownCutter);
  const blocks = useMemo(() => cutBlocks(text), [cutBlocks, text]);
  return (
    <div className="ai-markdown">
      {blocks.map((block, index) => (
        <MarkdownBlock key={index} text={block} />
      ))}
    </div>
  );
});
