import { useState } from 'react';
import type { PendingQuestion } from '../../../types/aiRuntime';

export function QuestionDock({ question, onAnswer }: { question: PendingQuestion; onAnswer: (answer: string) => void }) {
  const [text, setText] = useState('');
  const answer = () => {
    if (text.trim()) onAnswer(text.trim());
  };
  return (
    <div className="ai-question" role="group" aria-label="AI needs clarification">
      <div className="ai-question__title">AI needs clarification</div>
      <div className="ai-question__text">{question.question}</div>
      {question.options && question.options.length > 0 ? (
        <div className="ai-question__options">
          {question.options.map((option) => (
            <button key={option} type="button" onClick={() => onAnswer(option)}>
              {option}
            </button>
          ))}
        </div>
      ) : (
        <div className="ai-question__free">
          <input value={text} placeholder="Type your answer..." onChange={(event) => setText(event.target.value)} onKeyDown={(event) => event.key === 'Enter' && answer()} autoFocus />
          <button type="button" onClick={answer} disabled={!text.trim()}>
            Answer
          </button>
        </div>
      )}
    </div>
  );
}
