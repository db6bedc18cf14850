// Helpers for browser tests that need a signed-in page: tokens straight from devsuite's auth service,
// a session stored into a browser page, sign-in through the real form, and a module page that exposes
// the page's own modules (the same source as the product) to page.evaluate.
import { cpSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { profile, repoRoot, startUrl } from './paths.js';

export const authUrl = profile.VL_AUTH_URL;
export const anonKey = profile.VL_AUTH_ANON_KEY;
export const siteOrigin = new URL(startUrl).origin;
export const demoAccount = { email: profile.VL_DEMO_EMAIL, password: profile.VL_DEMO_PASSWORD };
export const unverifiedAccount = {
  email: profile.VL_UNVERIFIED_EMAIL,
  password: profile.VL_UNVERIFIED_PASSWORD,
};

// One call to the auth service from Node. Resolves to { status, body } (body parsed when it is JSON).
export async function authCall(pathAndQuery, { method = 'GET', body, token, headers = {} } = {}) {
  const response = await fetch(authUrl + pathAndQuery, {
    method,
    headers: {
      apikey: anonKey,
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let parsed = text;
  try {
    parsed = JSON.parse(text);
  } catch {
    // Not JSON: keep the text.
  }
  return { status: response.status, body: parsed };
}

// A token response for an account (the demo account by default); fails loudly when refused.
export async function passwordGrant({ email, password } = demoAccount) {
  const { status, body } = await authCall('/auth/v1/token?grant_type=password', {
    method: 'POST',
    body: { email, password },
  });
  if (status !== 200) throw new Error(`password grant refused (${status}): ${JSON.stringify(body)}`);
  return body;
}

export async function refreshGrant(refreshToken) {
  return authCall('/auth/v1/token?grant_type=refresh_token', {
    method: 'POST',
    body: { refresh_token: refreshToken },
  });
}

// devsuite's call counters ({ password_grants, pkce_grants, refresh_grants, logouts }).
export async function authCounters() {
  const { status, body } = await authCall('/auth/v1/__stats');
  if (status !== 200) throw new Error(`auth counters unavailable (${status})`);
  return body;
}

// The session record the page itself would store for a token response.
export function recordFor(tokens) {
  return {
    access_token: tokens.access_token,
    refresh_token: tokens.refresh_token,
    expires_at: tokens.expires_at ?? Math.floor(Date.now() / 1000) + (tokens.expires_in ?? 3600),
    user: tokens.user,
  };
}

// Writes localStorage values on the site's origin without booting the page (the favicon is a document
// of the same origin). `values` maps keys to text, or to null to remove a key.
export async function writeSiteStorage(page, values) {
  await page.goto(`${siteOrigin}/favicon.svg`);
  await page.evaluate((entries) => {
    for (const [key, value] of entries) {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
    }
  }, Object.entries(values));
}

// Stores a session for `tokens` (plus a fresh last-activity time) so that the next load of the page
// starts signed in.
export async function storeSession(page, tokens, { lastActive = Date.now() } = {}) {
  await writeSiteStorage(page, {
    'vl-dash-session': JSON.stringify(recordFor(tokens)),
    'vl-desktop-last-active': lastActive === null ? null : String(lastActive),
  });
}

// Signs a page in with real tokens from devsuite and opens `url` (the desktop page by default); waits
// for the signed-in screen. Returns the token response.
export async function signInPage(page, { account = demoAccount, url = startUrl } = {}) {
  const tokens = await passwordGrant(account);
  await storeSession(page, tokens);
  await page.goto(url);
  await page.locator('main.desk#desk').waitFor();
  return tokens;
}

// Signs in through the sign-in screen as a person would.
export async function signInThroughForm(page, { email, password } = demoAccount) {
  await page.locator('#le').fill(email);
  await page.locator('#lp').fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}

// ---- Module page ----------------------------------------------------------------------------------
// A page on the site's own origin (so it shares storage with /desktop/ and passes the auth service's
// CORS check) that runs the product's boot and exposes modules on window.vl. Its files are built by
// Vite from the page's sources into a temporary folder and served through Playwright routing, so the
// product build never contains them.

export const modulePagePath = '/__vl_modules/';
const builds = new Map();

const defaultModules = {
  session: 'page/src/session.js',
  auth: 'page/src/auth.js',
  activity: 'page/src/activity.js',
  boot: 'page/src/boot.js',
  announce: 'page/src/announce.js',
};

export async function buildModulePage(modules, withBoot) {
  const key = JSON.stringify([modules, withBoot]);
  if (builds.has(key)) return builds.get(key);
  const { build } = await import('vite');
  const { pageDefines } = await import('../../page/build/profile.js');
  const root = mkdtempSync(path.join(tmpdir(), 'vl-modules-'));
  const imports = Object.values(modules)
    .map((file, i) => `import * as m${i} from ${JSON.stringify(path.join(repoRoot, file))};`)
    .join('\n');
  const table = Object.keys(modules)
    .map((name, i) => `${JSON.stringify(name)}: m${i}`)
    .join(', ');
  const entry = `${imports}\nwindow.vl = { ${table} };\n${
    withBoot ? `await import(${JSON.stringify(path.join(repoRoot, 'page/src/main.js'))});\n` : ''
  }window.vlReady = true;\n`;
  writeFileSync(path.join(root, 'entry.js'), entry);
  const document = readFileSync(path.join(repoRoot, 'page/index.html'), 'utf8').replace(
    /<script type="module" src="[^"]*"><\/script>/,
    '<script type="module" src="./entry.js"></script>',
  );
  writeFileSync(path.join(root, 'index.html'), document);
  const outDir = path.join(root, 'dist');
  mkdirSync(outDir);
  // The files are small: keep them in memory and leave no folder behind.
  const files = new Map();
  try {
    await build({
      configFile: false,
      root,
      base: modulePagePath,
      logLevel: 'warn',
      define: pageDefines(),
      build: { outDir, emptyOutDir: true, modulePreload: { polyfill: false }, target: 'esnext' },
      server: { fs: { allow: [repoRoot, root] } },
    });
    for (const entry of readdirSync(outDir, { recursive: true, withFileTypes: true })) {
      if (!entry.isFile()) continue;
      const full = path.join(entry.parentPath ?? entry.path, entry.name);
      files.set(path.relative(outDir, full).split(path.sep).join('/'), readFileSync(full));
    }
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
  builds.set(key, files);
  return files;
}

// A copy of devsuite's site folder with the module page in it, for a devsuite that serves the page
// itself (`--site-dir`), so that nothing of the page's traffic passes through the test process (as it
// does while a route is set). Resolves to the folder; the caller removes it.
export async function siteWithModulePage(modules, withBoot = true) {
  const { buildDir } = await import('./devsuite.js');
  const dir = mkdtempSync(path.join(tmpdir(), 'vl-module-site-'));
  cpSync(path.join(buildDir, 'devsuite/site'), dir, { recursive: true });
  for (const [file, bytes] of await buildModulePage(modules, withBoot)) {
    const target = path.join(dir, modulePagePath, file);
    mkdirSync(path.dirname(target), { recursive: true });
    writeFileSync(target, bytes);
  }
  return dir;
}

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// Serves the module page for every page of `context` (a Playwright BrowserContext).
export async function routeModulePage(context, { modules = defaultModules, boot = true } = {}) {
  const files = await buildModulePage(modules, boot);
  // A document fulfilled by the test has no network address, so Chromium counts it as public and
  // refuses its requests to loopback services (devsuite) unless the origin is allowed to make them.
  await context.grantPermissions(['local-network-access'], { origin: siteOrigin });
  await context.route(`${siteOrigin}${modulePagePath}**`, async (route) => {
    const { pathname } = new URL(route.request().url());
    const relative = decodeURIComponent(pathname.slice(modulePagePath.length)) || 'index.html';
    const body = files.get(relative);
    if (!body) {
      await route.fulfill({ status: 404, body: 'not found' });
      return;
    }
    await route.fulfill({
      status: 200,
      contentType: contentTypes[path.extname(relative)] ?? 'application/octet-stream',
      body,
    });
  });
  return `${siteOrigin}${modulePagePath}`;
}

// Opens the module page in `page` (after routeModulePage on its context) and waits for its modules.
export async function openModulePage(page, url = `${siteOrigin}${modulePagePath}`) {
  await page.goto(url);
  await page.waitForFunction(() => window.vlReady === true);
}

// ---- Watching a page ------------------------------------------------------------------------------

// Collects what a page prints and throws, so tests can check that nothing went wrong and that no
// secret reached the console.
export function watchPage(page) {
  const seen = { console: [], errors: [] };
  page.on('console', (message) => seen.console.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => seen.errors.push(String(error?.stack ?? error)));
  seen.consoleErrors = () => seen.console.filter((m) => m.type === 'error').map((m) => m.text);
  seen.allText = () => [...seen.console.map((m) => m.text), ...seen.errors].join('\n');
  return seen;
}
