// The page's drive client in real Chromium against the real devsuite: every operation, uploads whose
// content reads back byte for byte, and the errors a person sees.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createHash, randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { useBrowserSuite } from '../support/suite.js';
import { modulePagePath, passwordGrant, routeModulePage, siteOrigin } from '../support/auth.js';
import { driveCall, driveModules, openDrivePage, pickFile, recordDigestWorkersInPage } from './drive_page.js';

// devsuite announces chunks of the page's own default size here (its own default is larger), so that the
// sizes below sit on a chunk boundary and a file of 8 MiB and one byte goes in two chunks.
const env = useBrowserSuite({ devsuite: { env: { VL_DEVSUITE_CHUNK_BYTES: '8388608' } } });
let page;
let scratch;
const stamp = Date.now().toString(36);

beforeAll(async () => {
  page = await openDrivePage(env.browser, { tokens: await passwordGrant() });
  scratch = mkdtempSync(path.join(tmpdir(), 'vl-drive-test-'));
});

afterAll(() => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function ok(op, ...args) {
  const result = await driveCall(page, op, ...args);
  expect(result.error, `${op} failed`).toBeUndefined();
  return result.value;
}

async function childNamed(parentId, name) {
  const { items } = await ok('list', parentId);
  return items.find((n) => n.name === name);
}

describe('operations', () => {
  test('folders are made, listed, renamed, moved, starred, found, trashed and put back', async () => {
    const outer = `Trip ${stamp}`;
    await ok('mkdir', outer, null);
    const folder = await childNamed(null, outer);
    expect(folder).toMatchObject({ name: outer, kind: 'folder' });
    expect(typeof folder.id).toBe('string');

    await ok('mkdir', 'Plans', folder.id);
    const listing = await ok('list', folder.id);
    expect(listing.path.map((p) => p.name)).toEqual([outer]);
    expect(listing.path.at(-1).id).toBe(folder.id);
    const plans = listing.items.find((n) => n.name === 'Plans');
    expect(plans).toMatchObject({ kind: 'folder' });

    const inner = await ok('list', plans.id);
    expect(inner.items).toEqual([]);
    expect(inner.path.map((p) => p.id)).toEqual([folder.id, plans.id]);

    await ok('rename', plans.id, `Q&A #1 ${stamp}`);
    expect(await childNamed(folder.id, `Q&A #1 ${stamp}`)).toMatchObject({ id: plans.id });

    // "&" and "#" reach the service inside q rather than ending it.
    const found = await ok('search', `Q&A #1 ${stamp}`);
    expect(found.items.map((n) => n.id)).toEqual([plans.id]);

    await ok('move', plans.id, null);
    expect(await childNamed(null, `Q&A #1 ${stamp}`)).toMatchObject({ id: plans.id });
    expect((await ok('list', folder.id)).items).toEqual([]);

    await ok('star', plans.id, true);
    expect((await ok('section', 'starred')).items.map((n) => n.id)).toContain(plans.id);
    await ok('star', plans.id, false);
    expect((await ok('section', 'starred')).items.map((n) => n.id)).not.toContain(plans.id);

    await ok('trash', plans.id);
    expect((await ok('section', 'trash')).items.map((n) => n.id)).toContain(plans.id);
    expect(await childNamed(null, `Q&A #1 ${stamp}`)).toBeUndefined();
    await ok('restore', plans.id);
    expect((await ok('section', 'trash')).items.map((n) => n.id)).not.toContain(plans.id);
    expect(await childNamed(null, `Q&A #1 ${stamp}`)).toMatchObject({ id: plans.id });
  });

  test('the sections and the quota answer in the shapes the page reads', async () => {
    for (const name of ['recent', 'starred', 'shared', 'trash']) {
      const { items } = await ok('section', name);
      expect(Array.isArray(items), name).toBe(true);
    }
    const quota = await ok('quota');
    expect(quota.used).toBeGreaterThanOrEqual(0);
    expect(quota.limit).toBeGreaterThan(quota.used);
  });

  test('the seeded top level lists files with the node fields', async () => {
    const { items, path: chain } = await ok('list', null);
    expect(chain).toEqual([]);
    const file = items.find((n) => n.kind === 'file');
    expect(file).toBeDefined();
    expect(file).toEqual(
      expect.objectContaining({
        id: expect.any(String),
        name: expect.any(String),
        size: expect.any(Number),
        starred: expect.any(Boolean),
      }),
    );
    expect(Number.isNaN(new Date(file.updatedAt).getTime())).toBe(false);
  });

  test('a missing node is a DriveError with the service status', async () => {
    const result = await driveCall(page, 'rename', 'no-such-node', 'x');
    expect(result.error).toMatchObject({ name: 'DriveError', status: 404 });
    expect(result.error.message).not.toBe('');
  });
});

describe('uploads', () => {
  // Uploads a file the page builds from a seeded pseudo-random pattern (so that a swapped or repeated
  // chunk shows), reads it back through blob and download, and compares every byte.
  async function roundTrip(size) {
    return page.evaluate(
      async ([n, name]) => {
        const bytes = new Uint8Array(n);
        let x = n + 0x9e3779b9;
        for (let i = 0; i < n; i += 1) {
          x ^= x << 13;
          x ^= x >>> 17;
          x ^= x << 5;
          bytes[i] = x & 255;
        }
        const progress = [];
        const node = await window.vl.upload.uploadFile(
          new File([bytes], name, { type: 'application/octet-stream' }),
          null,
          (p) => progress.push(p),
        );
        const firstDifference = async (blob) => {
          const back = new Uint8Array(await blob.arrayBuffer());
          if (back.length !== n) return `length ${back.length}`;
          const at = back.findIndex((b, i) => b !== bytes[i]);
          return at;
        };
        const { driveApi } = window.vl.drive;
        return {
          node,
          progress,
          blob: await firstDifference(await driveApi.blob(node.id)),
          download: await firstDifference(await driveApi.download(node.id)),
        };
      },
      [size, `upload-${size}-${stamp}.bin`],
    );
  }

  // The chunk size the service announced for the most recent upload, read off the wire.
  function watchUploads() {
    const seen = { chunkBytes: undefined, chunks: 0 };
    const onResponse = async (response) => {
      const { pathname } = new URL(response.url());
      if (response.request().method() === 'POST' && pathname.endsWith('/drive/v1/uploads')) {
        seen.chunkBytes = (await response.json()).chunkBytes;
      }
    };
    const onRequest = (request) => {
      if (request.method() === 'PUT' && /\/drive\/v1\/uploads\/[^/]+\/chunks\/\d+$/.test(request.url())) {
        seen.chunks += 1;
      }
    };
    page.on('response', onResponse);
    page.on('request', onRequest);
    seen.stop = () => {
      page.off('response', onResponse);
      page.off('request', onRequest);
    };
    return seen;
  }

  test.each([0, 1, 8388608, 8388609])('%i bytes read back byte for byte', async (size) => {
    const wire = watchUploads();
    const result = await roundTrip(size);
    wire.stop();
    expect(result.node).toMatchObject({ kind: 'file', name: `upload-${size}-${stamp}.bin`, size });
    expect(result.blob).toBe(-1);
    expect(result.download).toBe(-1);
    const chunk = Number.isSafeInteger(wire.chunkBytes) && wire.chunkBytes > 0 ? wire.chunkBytes : 8388608;
    const expectedChunks = size === 0 ? 1 : Math.ceil(size / chunk);
    expect(wire.chunks).toBe(expectedChunks);
    expect(result.progress).toHaveLength(expectedChunks);
    expect(result.progress.at(-1)).toBe(1);
    expect([...result.progress].sort((a, b) => a - b)).toEqual(result.progress);
    expect(await childNamed(null, `upload-${size}-${stamp}.bin`)).toMatchObject({ id: result.node.id, size });
  });

  test('a file chosen in a file input uploads with its name and media type and reads back', async () => {
    const file = path.join(scratch, `notes ${stamp}.txt`);
    const content = Buffer.concat([Buffer.from('Notes & "quotes" #1\n'), randomBytes(3 * 1024 * 1024)]);
    writeFileSync(file, content);
    await pickFile(page, file);
    const result = await page.evaluate(async () => {
      const picked = window.vlPicked;
      const node = await window.vl.upload.uploadFile(picked, null);
      const back = new Uint8Array(await (await window.vl.drive.driveApi.blob(node.id)).arrayBuffer());
      const sent = new Uint8Array(await picked.arrayBuffer());
      return {
        node,
        same: back.length === sent.length && back.every((b, i) => b === sent[i]),
        digest: await window.vl.upload.fileDigest(picked),
      };
    });
    expect(result.node).toMatchObject({
      name: `notes ${stamp}.txt`,
      size: content.length,
      mime: 'text/plain',
    });
    expect(result.same).toBe(true);
    expect(result.digest).toBe(createHash('sha256').update(content).digest('hex'));
  });

  // The page's scripts are served only while the test routes them: with the route, the digest worker's
  // script loads; without it, the worker cannot start and the page digests the file itself.
  test.each([
    ['in the chunk workers while the chunks go', true, (hex) => [{ hex }]],
    ['by the page when no chunk worker can start', false, () => ['error']],
  ])('a chosen file of two chunks is digested %s', async (_case, served, answers) => {
    const file = path.join(scratch, `digest-${served}-${stamp}.bin`);
    const content = randomBytes(8388609);
    writeFileSync(file, content);
    await pickFile(page, file);
    await page.evaluate(recordDigestWorkersInPage);
    const commits = [];
    const onRequest = (request) => {
      if (request.url().endsWith('/commit')) commits.push(request.postDataJSON());
    };
    page.on('request', onRequest);
    if (served) await routeModulePage(env.browser.context, { modules: driveModules, boot: false });
    let node;
    try {
      node = await page.evaluate(() => window.vl.upload.uploadFile(window.vlPicked, null));
    } finally {
      page.off('request', onRequest);
      if (served) await env.browser.context.unroute(`${siteOrigin}${modulePagePath}**`);
    }
    const hex = createHash('sha256').update(content).digest('hex');
    expect(node).toMatchObject({ name: path.basename(file), size: content.length });
    expect(await page.evaluate(() => window.vlDigests)).toEqual(answers(hex));
    // devsuite compares the digest with the bytes it stored before it makes the node.
    expect(commits).toEqual([{ sha256: hex }]);
  });

  test('a token that runs out between chunks is refreshed for the next chunk', async () => {
    const refreshes = [];
    const chunkTokens = [];
    const onRequest = (request) => {
      if (request.url().includes('/auth/v1/token?grant_type=refresh_token')) refreshes.push(request.url());
      if (request.method() === 'PUT' && request.url().includes('/chunks/')) {
        chunkTokens.push(request.headers().authorization);
      }
    };
    page.on('request', onRequest);
    const node = await page.evaluate(async (name) => {
      const { session, upload } = window.vl;
      const file = new File([new Uint8Array(8388609).fill(7)], name);
      return upload.uploadFile(file, null, (p) => {
        // After the first chunk, the session reaches its last minute, as it would during a slow upload.
        if (p < 1) session.setSession({ ...session.getSession(), expires_at: Math.floor(Date.now() / 1000) });
      });
    }, `refresh-${stamp}.bin`);
    page.off('request', onRequest);
    expect(node).toMatchObject({ size: 8388609 });
    expect(refreshes).toHaveLength(1);
    expect(chunkTokens).toHaveLength(2);
    expect(chunkTokens[1]).not.toBe(chunkTokens[0]);
  });

  test('a second upload of the same name into the same folder keeps both', async () => {
    const name = `twice-${stamp}.txt`;
    const ids = await page.evaluate(async (n) => {
      const up = (text) => window.vl.upload.uploadFile(new File([text], n, { type: 'text/plain' }), null);
      return [(await up('one')).id, (await up('two')).id];
    }, name);
    expect(new Set(ids).size).toBe(2);
    const { items } = await ok('list', null);
    const copies = items.filter((n) => ids.includes(n.id));
    expect(copies).toHaveLength(2);
    expect(copies.map((n) => n.name)).toContain(name);
  });
});

describe('failures', () => {
  test('a rejected token yields "Please sign in again." and leaves the session in place', async () => {
    const result = await page.evaluate(async () => {
      const { session, drive } = window.vl;
      const real = session.getSession();
      session.setSession({ ...real, access_token: `${real.access_token}x` });
      try {
        await drive.driveApi.quota();
        return { error: null };
      } catch (e) {
        return {
          error: { name: e.name, status: e.status, message: e.message },
          still: session.getSession() !== null,
        };
      } finally {
        session.setSession(real);
      }
    });
    expect(result.error).toEqual({ name: 'DriveError', status: 401, message: 'Please sign in again.' });
    expect(result.still).toBe(true);
    await ok('quota');
  });

  test('with devsuite stopped, every call says the drive is out of reach', async () => {
    await env.devsuite.stop();
    for (const [op, args] of [
      ['list', [null]],
      ['quota', []],
      ['rename', ['n1', 'x']],
      ['blob', ['n1']],
    ]) {
      const result = await driveCall(page, op, ...args);
      expect(result.error, op).toEqual({
        name: 'DriveError',
        status: 0,
        message: "Can't reach Velmora Drive. Check your connection.",
      });
    }
    const upload = await page.evaluate(() =>
      window.vl.upload.uploadFile(new File(['x'], 'x.txt'), null).then(
        () => null,
        (e) => ({ name: e.name, status: e.status, message: e.message }),
      ),
    );
    expect(upload).toEqual({
      name: 'DriveError',
      status: 0,
      message: "Can't reach Velmora Drive. Check your connection.",
    });
  });
});
