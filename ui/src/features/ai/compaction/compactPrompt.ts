// The instructions of a summary request: a plain-text summary in a fixed layout, never a tool call.
const NO_TOOLS = [
  'CRITICAL: Respond with TEXT ONLY. Do NOT call any tools.',
  'You have tools such as run_command, read_file, write_file, str_replace, list_directory, glob_files, grep_files, web_search and fetch_url, but in this request every tool call is rejected and wastes your only turn.',
  'Your entire answer must be plain text: an <analysis> block followed by a <summary> block.',
].join('\n');

const LAYOUT = `Your task is to write a detailed summary of the conversation so far, paying close attention to the user's explicit requests and to your previous actions. The summary must capture the technical details, code patterns and decisions that are needed to continue the work without losing context.

Before the summary, wrap your analysis in <analysis> tags. In it, go through the conversation in order and note for each part:
- the user's explicit requests and intents;
- how you approached them;
- key decisions, technical concepts and code patterns;
- specific details: file names, full code snippets, function signatures, file edits;
- errors you ran into and how they were fixed;
- the user's feedback, above all where the user asked you to do something differently.

Then write the summary inside <summary> tags with these sections:
1. Primary Request and Intent: everything the user asked for, in detail.
2. Key Technical Concepts: the technologies, frameworks and ideas discussed.
3. Files and Code Sections: the files examined, changed or created, why each matters, with the important code snippets.
4. Errors and Fixes: every error met and how it was fixed, with the user's feedback on it.
5. Problem Solving: the problems solved and the troubleshooting still going on.
6. All User Messages: every message of the user that is not a tool result.
7. Pending Tasks: what you were asked to do and have not done yet.
8. Current Work: exactly what was being worked on right before this summary, with file names and code snippets.
9. Optional Next Step: the next step that follows directly from the current work. Quote verbatim from the latest messages where the work stopped, so that nothing drifts.

Example of the layout:

<example>
<analysis>
[Your thoughts, making sure every point is covered]
</analysis>

<summary>
1. Primary Request and Intent:
   [Detailed description]

2. Key Technical Concepts:
   - [Concept 1]
   - [Concept 2]

3. Files and Code Sections:
   - [File name 1]
     - [Why this file matters]
     - [Important code snippet]

4. Errors and Fixes:
   - [Error 1]: [How it was fixed]

5. Problem Solving:
   [Description]

6. All User Messages:
   - [Message 1]

7. Pending Tasks:
   - [Task 1]

8. Current Work:
   [Precise description of the current work]

9. Optional Next Step:
   [The next step, with a verbatim quote]
</summary>
</example>`;

const TRAILER = 'REMINDER: No tools are available in this request. Answer with plain text only: the <analysis> block and the structured <summary> block.';

/** The system message of a summary request, with the caller's additional instructions when given. */
export function compactionSystemPrompt(customInstructions?: string): string {
  const extra = customInstructions?.trim();
  const parts = [NO_TOOLS, LAYOUT, NO_TOOLS];
  if (extra) parts.push(`Additional instructions for this summary:\n${extra}`);
  parts.push(TRAILER);
  return parts.join('\n\n');
}
