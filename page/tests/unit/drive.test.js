import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { API_BASE } from '../../src/config.js';
import { getAccessToken } from '../../src/auth.js';
import { DriveError, driveApi, driveFetch, driveJson, errorMessage } from '../../src/drive.js';
import { onDriveChanged, resetDriveEventsForTests } from '../../src/drive_events.js';

vi.mock('../../src/auth.js', () => ({ getAccessToken: vi.fn() }));

// A stand-in for the network: records each request and answers with the next queued response.
let requests;
let answers;
function answer(body = '{}', init = { status: 200 }) {
  answers.push(() => new Response(body, init));
}
beforeEach(() => {
  requests = [];
  answers = [];
  getAccessToken.mockResolvedValue('tok-1');
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url, options) => {
      requests.push({
        url,
        method: options.method,
        headers: new Headers(options.headers),
        body: options.body,
      });
      const next = answers.shift();
      if (!next) throw new Error('no answer queued');
      return next();
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.clearAllMocks();
  resetDriveEventsForTests();
});

// A success whose body stops before its end, as when the connection drops in the middle of it.
function answerCutOff() {
  answers.push(() => {
    const body = new ReadableStream({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('{"items":['));
        controller.error(new TypeError('network error'));
      },
    });
    return new Response(body, { status: 200 });
  });
}

describe('driveFetch', () => {
  test('sends the bearer token to the API base followed by the path', async () => {
    answer('{"ok":true}');
    const response = await driveFetch('/drive/v1/quota', { method: 'GET' });
    expect(await response.json()).toEqual({ ok: true });
    expect(requests[0].url).toBe(`${API_BASE}/drive/v1/quota`);
    expect(requests[0].method).toBe('GET');
    expect(requests[0].headers.get('Authorization')).toBe('Bearer tok-1');
  });

  test('asks for a fresh token on every call', async () => {
    getAccessToken.mockResolvedValueOnce('first').mockResolvedValueOnce('second');
    answer();
    answer();
    await driveFetch('/a');
    await driveFetch('/b');
    expect(requests.map((r) => r.headers.get('Authorization'))).toEqual(['Bearer first', 'Bearer second']);
  });

  test('a text body is JSON and replaces whatever content type the caller gave', async () => {
    answer();
    await driveFetch('/x', {
      method: 'POST',
      body: '{}',
      headers: { 'content-type': 'text/plain', 'X-Extra': '1' },
    });
    expect(requests[0].headers.get('Content-Type')).toBe('application/json');
    expect(requests[0].headers.get('X-Extra')).toBe('1');
    expect(requests[0].body).toBe('{}');
  });

  test('a blob body keeps the caller content type', async () => {
    answer();
    const chunk = new Blob([new Uint8Array([1, 2, 3])]);
    await driveFetch('/x', {
      method: 'PUT',
      body: chunk,
      headers: { 'Content-Type': 'application/octet-stream' },
    });
    expect(requests[0].headers.get('Content-Type')).toBe('application/octet-stream');
    expect(requests[0].body).toBe(chunk);
  });

  test('a request without a body gets no content type', async () => {
    answer();
    await driveFetch('/x', { method: 'GET' });
    expect(requests[0].headers.has('Content-Type')).toBe(false);
  });

  test('the token provider failure passes through unchanged and nothing is sent', async () => {
    const signedOut = new Error('signed out');
    getAccessToken.mockRejectedValueOnce(signedOut);
    await expect(driveFetch('/x')).rejects.toBe(signedOut);
    expect(requests).toHaveLength(0);
  });

  test('an unreachable service is a DriveError of status 0', async () => {
    fetch.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    const error = await driveFetch('/x').catch((e) => e);
    expect(error).toBeInstanceOf(DriveError);
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe('DriveError');
    expect(error.status).toBe(0);
    expect(error.message).toBe("Can't reach Velmora Drive. Check your connection.");
  });

  test('a token refresh that could not reach the auth service is the unreachable DriveError', async () => {
    getAccessToken.mockRejectedValueOnce(
      Object.assign(new Error('the auth service could not be reached'), { status: 0 }),
    );
    const error = await driveFetch('/x').catch((e) => e);
    expect(error).toBeInstanceOf(DriveError);
    expect(error).toMatchObject({ status: 0, message: "Can't reach Velmora Drive. Check your connection." });
    expect(requests).toHaveLength(0);
  });

  test.each([
    ['a request that found no service', () => fetch.mockRejectedValueOnce(new TypeError('Failed to fetch'))],
    ['a body that stopped before its end', () => answerCutOff()],
  ])(
    'after %s, the next request that reaches the service tells the drive listeners, once',
    async (_name, fail) => {
      const told = vi.fn();
      onDriveChanged(told);
      answer();
      await driveFetch('/a');
      fail();
      await driveApi.blob('n1').catch(() => {});
      told.mockClear();
      // An answer of any status has reached the service.
      answer('{}', { status: 500 });
      await driveFetch('/c').catch(() => {});
      expect(told).toHaveBeenCalledTimes(1);
      answer();
      await driveFetch('/d');
      expect(told).toHaveBeenCalledTimes(1);
    },
  );

  test.each([
    [500, '{"userMessage":"Disk full","message":"ENOSPC","error":"io"}', 'Disk full'],
    [500, '{"message":"ENOSPC","error":"io"}', 'ENOSPC'],
    [409, '{"error":"conflict"}', 'conflict'],
    [500, '{"userMessage":"","message":"Fallback"}', 'Fallback'],
    [400, '{"userMessage":{"text":"nested"},"error":"bad_request"}', 'bad_request'],
    [500, 'Internal Server Error', 'Drive error 500'],
    [404, '', 'Drive error 404'],
    [502, 'null', 'Drive error 502'],
    [418, '["userMessage"]', 'Drive error 418'],
    [401, '{"userMessage":"Token expired","message":"jwt"}', 'Please sign in again.'],
    [401, 'not json', 'Please sign in again.'],
    [403, '{"userMessage":"Not yours"}', 'Not yours'],
  ])('status %i with body %j fails with %j', async (status, body, message) => {
    answer(body, { status });
    const error = await driveFetch('/x').catch((e) => e);
    expect(error).toBeInstanceOf(DriveError);
    expect(error.status).toBe(status);
    expect(error.message).toBe(message);
  });

  test('errorMessage reads the same fields without a response', () => {
    expect(errorMessage(503, { message: 'Maintenance' })).toBe('Maintenance');
    expect(errorMessage(503, undefined)).toBe('Drive error 503');
  });
});

describe('driveJson', () => {
  test('parses the body of a success', async () => {
    answer('{"used":5,"limit":10}');
    expect(await driveJson('/drive/v1/quota')).toEqual({ used: 5, limit: 10 });
  });

  test('a 204 with an empty body fails with the engine parse error', async () => {
    answers.push(() => new Response(null, { status: 204 }));
    const error = await driveApi.rename('n1', 'New name').catch((e) => e);
    expect(error).toBeInstanceOf(SyntaxError);
    expect(error).not.toBeInstanceOf(DriveError);
  });

  test.each([
    ['a listing', () => driveApi.list(null)],
    ['the content for a viewer', () => driveApi.blob('n1')],
    ['a download', () => driveApi.download('n1')],
  ])('%s whose body stops before its end is the unreachable DriveError', async (_name, call) => {
    answerCutOff();
    const error = await call().catch((e) => e);
    expect(error).toBeInstanceOf(DriveError);
    expect(error).toMatchObject({ status: 0, message: "Can't reach Velmora Drive. Check your connection." });
  });

  test('a success whose body is not JSON fails with the engine parse error', async () => {
    answer('<html>');
    await expect(driveJson('/x')).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe('driveApi', () => {
  // Each row: the call, then the method, path and JSON body (undefined when none is sent).
  test.each([
    ['list(null)', () => driveApi.list(null), 'GET', '/drive/v1/list', undefined],
    ['list("")', () => driveApi.list(''), 'GET', '/drive/v1/list', undefined],
    ['list()', () => driveApi.list(), 'GET', '/drive/v1/list', undefined],
    ['list(id)', () => driveApi.list('abc'), 'GET', '/drive/v1/list?parent=abc', undefined],
    [
      'list(id with spaces)',
      () => driveApi.list('my folder/1'),
      'GET',
      '/drive/v1/list?parent=my%20folder%2F1',
      undefined,
    ],
    ['section recent', () => driveApi.section('recent'), 'GET', '/drive/v1/recent', undefined],
    ['section starred', () => driveApi.section('starred'), 'GET', '/drive/v1/starred', undefined],
    ['section shared', () => driveApi.section('shared'), 'GET', '/drive/v1/shared', undefined],
    ['section trash', () => driveApi.section('trash'), 'GET', '/drive/v1/trash', undefined],
    ['search &', () => driveApi.search('Q&A #2'), 'GET', '/drive/v1/search?q=Q%26A%20%232', undefined],
    [
      'search +=%?',
      () => driveApi.search('a+b=100%?'),
      'GET',
      '/drive/v1/search?q=a%2Bb%3D100%25%3F',
      undefined,
    ],
    [
      'search unicode',
      () => driveApi.search('résumé'),
      'GET',
      '/drive/v1/search?q=r%C3%A9sum%C3%A9',
      undefined,
    ],
    ['quota', () => driveApi.quota(), 'GET', '/drive/v1/quota', undefined],
    [
      'mkdir top',
      () => driveApi.mkdir('Plans', null),
      'POST',
      '/drive/v1/folders',
      { name: 'Plans', parentId: null },
    ],
    [
      'mkdir in',
      () => driveApi.mkdir('Plans', 'p1'),
      'POST',
      '/drive/v1/folders',
      { name: 'Plans', parentId: 'p1' },
    ],
    ['rename', () => driveApi.rename('n1', 'b.txt'), 'PATCH', '/drive/v1/nodes/n1', { name: 'b.txt' }],
    ['move', () => driveApi.move('n1', 'p2'), 'PATCH', '/drive/v1/nodes/n1', { parentId: 'p2' }],
    ['move top', () => driveApi.move('n1', null), 'PATCH', '/drive/v1/nodes/n1', { parentId: null }],
    ['trash', () => driveApi.trash('n1'), 'POST', '/drive/v1/nodes/n1/trash', {}],
    ['restore', () => driveApi.restore('n1'), 'POST', '/drive/v1/nodes/n1/restore', {}],
    ['star', () => driveApi.star('n1', true), 'POST', '/drive/v1/nodes/n1/star', { starred: true }],
    ['unstar', () => driveApi.star('n1', false), 'POST', '/drive/v1/nodes/n1/star', { starred: false }],
    ['blob', () => driveApi.blob('n1'), 'GET', '/drive/v1/nodes/n1/content?inline=1', undefined],
    ['download', () => driveApi.download('n1'), 'GET', '/drive/v1/nodes/n1/content', undefined],
  ])('%s', async (_, call, method, path, body) => {
    answer('{}');
    await call();
    expect(requests).toHaveLength(1);
    const [request] = requests;
    expect(request.method).toBe(method);
    expect(request.url).toBe(API_BASE + path);
    if (body === undefined) {
      expect(request.body).toBeUndefined();
    } else {
      expect(JSON.parse(request.body)).toEqual(body);
      expect(request.headers.get('Content-Type')).toBe('application/json');
    }
  });

  test('ids are encoded as one path segment, so they cannot reach another path', async () => {
    answer('{}');
    await driveApi.trash('../../account/handoff?x=1#y');
    expect(requests[0].url).toBe(`${API_BASE}/drive/v1/nodes/..%2F..%2Faccount%2Fhandoff%3Fx%3D1%23y/trash`);
    answer('{}');
    await driveApi.rename('a b', 'c');
    expect(requests[1].url).toBe(`${API_BASE}/drive/v1/nodes/a%20b`);
  });

  test('list and search return the parsed answer', async () => {
    answer('{"items":[{"id":"a","name":"A","kind":"folder"}],"path":[{"id":"p","name":"P"}]}');
    expect(await driveApi.list('p')).toEqual({
      items: [{ id: 'a', name: 'A', kind: 'folder' }],
      path: [{ id: 'p', name: 'P' }],
    });
  });

  test('blob and download return the body as a blob', async () => {
    answers.push(() => new Response(new Uint8Array([0, 255, 7]), { status: 200 }));
    const blob = await driveApi.blob('n1');
    expect(Array.from(new Uint8Array(await blob.arrayBuffer()))).toEqual([0, 255, 7]);
    answers.push(() => new Response('', { status: 200 }));
    expect((await driveApi.download('n1')).size).toBe(0);
  });

  test('a failing operation rejects with the mapped error', async () => {
    answer('{"userMessage":"That folder no longer exists."}', { status: 404 });
    await expect(driveApi.list('gone')).rejects.toMatchObject({
      name: 'DriveError',
      status: 404,
      message: 'That folder no longer exists.',
    });
  });
});
