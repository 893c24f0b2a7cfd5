import { useEffect, useState } from 'react';
import { pickNextRandom } from '../textRules';

export const THINKING_PHASES = [
  'Cooking up a solution...',
  'Vantrelling this real quick...',
  'Scanning the codebase...',
  'Untangling the spaghetti...',
  'Bribing the model...',
  'Reading between the lines...',
  'Ctrl+F-ing through your files...',
  'Asking the void...',
  'Pretending to think...',
  'Almost definitely not hallucinating...',
  'Mapping the dependency jungle...',
  'Checking if it compiles in my head...',
  'git blame-ing everything...',
  'One moment, vibing...',
  'sudo think -rf /',
  'rm -rf bad_ideas/',
  'Deploying brain.exe...',
  'Untangling your mess...',
] as const;

const FADE_MS = 120;
const LEAVE_MS = 180;
const MIN_SHOWN_MS = 300;
const nextDelay = () => 1800 + Math.random() * 600;

/** Three dots and a changing phrase until the reply has text. */
export function ThinkingLine({ replying }: { replying: boolean }) {
  const [phrase, setPhrase] = useState(() => pickNextRandom(THINKING_PHASES));
  const [fading, setFading] = useState(false);
  const [shownAt] = useState(() => Date.now());
  const [leaving, setLeaving] = useState(false);
  const [gone, setGone] = useState(false);

  useEffect(() => {
    let swap: ReturnType<typeof setTimeout>;
    const cycle = setTimeout(function turn() {
      setFading(true);
      swap = setTimeout(() => {
        setPhrase((previous) => pickNextRandom(THINKING_PHASES, previous));
        setFading(false);
      }, FADE_MS);
      cycleTimer = setTimeout(turn, nextDelay());
    }, nextDelay());
    let cycleTimer = cycle;
    return () => {
      clearTimeout(cycleTimer);
      clearTimeout(swap);
    };
  }, []);

  useEffect(() => {
    if (!replying) return;
    const wait = Math.max(0, MIN_SHOWN_MS - (Date.now() - shownAt));
    const leave = setTimeout(() => setLeaving(true), wait);
    const hide = setTimeout(() => setGone(true), wait + LEAVE_MS);
    return () => {
      clearTimeout(leave);
      clearTimeout(hide);
    };
  }, [replying, shownAt]);

  if (gone) return null;
  return (
    <div className={`ai-thinking${leaving ? ' is-leaving' : ''}`} aria-live="polite">
      <span className="ai-thinking__dots" aria-hidden="true">
        <span />
        <span />
        <span />
      </span>
      <span className={`ai-thinking__phrase${fading ? ' is-fading' : ''}`}>{phrase}</span>
    </div>
  );
}
