// Reads the build profile (config/<name>.env) that the host build reads too, and turns the page's
// settings into compile-time constants.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

export function readProfile(name = process.env.VL_PROFILE || 'dev') {
  const file = path.join(repoRoot, 'config', `${name}.env`);
  const values = {};
  for (const raw of readFileSync(file, 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) continue;
    const eq = line.indexOf('=');
    if (eq <= 0) throw new Error(`${file}: malformed line: ${line}`);
    values[line.slice(0, eq)] = line.slice(eq + 1);
  }
  return values;
}

const pageKeys = [
  'VL_AUTH_URL',
  'VL_AUTH_ANON_KEY',
  'VL_API_BASE',
  'VL_SUITE_DOMAIN',
  'VL_PARTNER_HOST',
  'VL_STORE_HOST',
  'VL_PARTNER_HANDOFF_URL',
];

// The `define` table of the page build: each key becomes a global such as __VL_AUTH_URL__.
export function pageDefines(profile = readProfile()) {
  const defines = {};
  for (const key of pageKeys) {
    if (!(key in profile)) throw new Error(`profile is missing ${key}`);
    defines[`__${key}__`] = JSON.stringify(profile[key]);
  }
  return defines;
}
