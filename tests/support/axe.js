// The one accessibility check of the browser and host suites: axe-core run inside the page, in Chromium
// (a Playwright page) or in the real host (a WebDriver session), with the same settings in both.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from './paths.js';

const axeSource = readFileSync(path.join(repoRoot, 'node_modules/axe-core/axe.min.js'), 'utf8');

// The WCAG 2.1 levels A and AA, for checks that hold a view to exactly that standard.
export const WCAG21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

// Runs in the page. The menu layer is a transient popup placed on the body, outside the page's
// landmarks, and is reached through the focus rather than by landmark navigation, so the landmark
// rule treats it as a region of its own, as it already does for dialogs and live regions.
async function runAxe(include, tags) {
  window.axe.configure({ checks: [{ id: 'region', options: { regionMatcher: '.ctx-layer' } }] });
  const options = { resultTypes: ['violations'] };
  if (tags) options.runOnly = { type: 'tag', values: tags };
  const result = await window.axe.run(include ? { include: [include] } : document, options);
  return result.violations.map((v) => ({
    id: v.id,
    nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.html}`),
  }));
}

function isWebDriverSession(target) {
  return typeof target.executeAsync === 'function' && typeof target.evaluate !== 'function';
}

// The violations axe-core finds on the page (or inside `include`, a selector), as { id, nodes } with
// each node's selector and markup. Every rule runs unless `tags` names the ones to hold to (WCAG21_AA).
// `target` is a Playwright page or a WebDriver session of tests/support/webdriver.js; a selector may
// stand in place of the options.
export async function axeViolations(target, options = {}) {
  const { include = null, tags = null } = typeof options === 'string' ? { include: options } : options;
  if (isWebDriverSession(target)) {
    await target.execute(axeSource);
    return target.executeAsync(
      `const [include, tags, done] = arguments;
       (${runAxe})(include, tags).then(done, (error) => done([{ id: 'axe failed', nodes: [String(error)] }]));`,
      [include, tags],
    );
  }
  // Evaluated rather than added as a script element, so that a page's content policy cannot stop it.
  await target.evaluate(axeSource);
  return target.evaluate(`(${runAxe})(${JSON.stringify(include)}, ${JSON.stringify(tags)})`);
}
