// The soak tests' set-up in both engines: the copy of the site whose desktop page carries the probe,
// and devsuite serving it, for the whole file. Call it before the engine's own suite helper, so that
// both are there when the browser or the host starts.
import { afterAll, beforeAll } from 'vitest';
import { startDevsuite } from './devsuite.js';
import { soakSite } from './soak.js';

export function useSoakDevsuite() {
  const env = { site: null, devsuite: null };
  beforeAll(async () => {
    env.site = soakSite();
    env.devsuite = await startDevsuite({ args: ['--site-dir', env.site.siteDir] });
  });
  afterAll(async () => {
    await env.devsuite?.stop();
    env.site?.remove();
  });
  return env;
}
