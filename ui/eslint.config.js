import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  {
    files: ['src/**/*.{ts,tsx}'],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', destructuredArrayIgnorePattern: '^_' }],
    },
  },
  {
    // The terminal and the agent's command checks read escape sequences and control characters on purpose.
    files: [
      'src/features/terminal/**/*.{ts,tsx}',
      'src/features/ai/commandValidator.ts',
      'src/features/ai/commandWrapping.ts',
      'src/lib/escapeSequences.ts',
      'src/lib/shellWords.ts',
      'src/services/hostCommands.test.ts',
    ],
    rules: { 'no-control-regex': 'off' },
  },
);
