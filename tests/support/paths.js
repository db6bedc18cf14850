import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { readProfile } from '../../page/build/profile.js';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const profile = readProfile('dev');
export const startUrl = profile.VL_START_URL;

// The project's version as CMake declares it, which the host and the harness carry.
export const projectVersion = readFileSync(path.join(repoRoot, 'CMakeLists.txt'), 'utf8').match(
  /^project\(\S+ VERSION (\S+)/m,
)[1];
