// The lint gate of the JavaScript half, run by scripts/test.sh (`npx eslint .`). Besides the recommended
// rules it holds three lines the code must keep: markup reaches the DOM only through the helpers of
// page/src/html.js (which take the `html` tag's value and nothing else), modules import each other
// without cycles, and nothing is declared that is never used.
import js from '@eslint/js';
import globals from 'globals';
import noUnsanitized from 'eslint-plugin-no-unsanitized';
import { importX } from 'eslint-plugin-import-x';
import { pageDefines } from './page/build/profile.js';

// No escaping function is trusted: a tagged template assigned straight to innerHTML would pass the rule,
// and the helper is the one place where markup is set.
const noEscapers = { escape: { taggedTemplates: [], methods: [] } };

export default [
  {
    ignores: ['**/node_modules/**', 'page/dist/**', 'build/**', 'coverage/**'],
  },
  js.configs.recommended,
  {
    files: ['**/*.js', '**/*.mjs'],
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module' },
    plugins: { 'no-unsanitized': noUnsanitized, 'import-x': importX },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'no-unsanitized/property': ['error', noEscapers],
      'no-unsanitized/method': ['error', noEscapers],
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-self-import': 'error',
      // A name imported from a module of the project that does not export it fails only when the file
      // loads; the gate catches it first.
      'import-x/named': 'error',
      // Unused arguments before a used one keep a callback's signature readable; a leading underscore
      // says so. Caught errors that are not looked at need no name at all.
      'no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', caughtErrors: 'all', caughtErrorsIgnorePattern: '^_' },
      ],
    },
  },
  // The page and the suite site run in the browser.
  {
    files: ['page/src/**', 'devsuite/site/**'],
    languageOptions: { globals: { ...globals.browser } },
  },
  // Build scripts, tests and benchmarks run in Node; the tests and benchmarks also hand functions to the
  // browser (page.evaluate, WebDriver scripts), so browser names are known there as well.
  {
    files: ['page/build/**', 'page/*.config.js', 'tests/**', 'bench/**', 'page/tests/**', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  // The build profile's settings, which Vite puts into the page as constants.
  {
    files: ['page/src/**'],
    languageOptions: {
      globals: Object.fromEntries(Object.keys(pageDefines()).map((name) => [name, 'readonly'])),
    },
  },
];
