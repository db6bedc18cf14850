import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { readProfile } from '../../page/build/profile.js';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const profile = readProfile('dev');
export const startUrl = profile.VL_START_URL;
