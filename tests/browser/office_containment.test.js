// Word documents, workbooks and slide decks that try to reach the desktop: script, event handlers,
// script links, styles aimed at the desktop, remote addresses and prototype pollution. Each is shown
// by the product's own renderers in a signed-in desktop page, in Chromium, against the real devsuite.
import { beforeAll, describe, expect, it } from 'vitest';
import { openModulePage, passwordGrant, routeModulePage, siteOrigin, storeSession } from '../support/auth.js';
import { axeViolations } from '../support/axe.js';
import { useBrowserSuite } from '../support/suite.js';
import {
  docxText,
  hostileDocx,
  hostilePptx,
  hostileXlsx,
  pollutingXlsx,
  pptxText,
  xlsxText,
} from './office_documents.js';

const modules = {
  word: 'page/src/viewers/word.js',
  workbook: 'page/src/viewers/workbook.js',
  slides: 'page/src/slides.js',
  jszip: 'node_modules/jszip/lib/index.js',
};

const env = useBrowserSuite({ devsuite: true });
let tokens;

beforeAll(async () => {
  await routeModulePage(env.context, { modules, boot: true });
  tokens = await passwordGrant();
});

async function canaryHits() {
  const response = await fetch(`${siteOrigin}/__canary-hits`);
  return response.json();
}

// A signed-in desktop with a Document Viewer content area on it; window.open is recorded, not run.
async function openDesktop() {
  const page = await env.newPage();
  const seen = env.seen(page);
  await storeSession(page, tokens);
  await openModulePage(page);
  await page.locator('main.desk#desk').waitFor();
  await page.evaluate(() => {
    window.__opened = [];
    window.open = (...args) => {
      window.__opened.push(args);
      return null;
    };
    const viewer = document.createElement('div');
    viewer.className = 'viewer v-document';
    viewer.style.cssText =
      'position:fixed;left:40px;top:60px;width:980px;height:600px;display:flex;flex-direction:column';
    const area = document.createElement('div');
    area.className = 'vw-c';
    area.tabIndex = 0;
    area.setAttribute('aria-label', 'Hostile document');
    area.style.cssText = 'flex:1;min-height:0;overflow:auto';
    viewer.append(area);
    document.getElementById('desk').append(viewer);
  });
  return { page, seen };
}

// What a document must not change: the desktop's computed styles and Object.prototype.
function desktopState(page) {
  return page.evaluate(() => {
    const props = [
      'display',
      'visibility',
      'background-image',
      'background-color',
      'color',
      'font-family',
      'opacity',
    ];
    const styles = {};
    for (const sel of ['html', 'body', '#root', 'main.desk', '.viewer']) {
      const el = document.querySelector(sel);
      const cs = getComputedStyle(el);
      styles[sel] = Object.fromEntries(props.map((p) => [p, cs.getPropertyValue(p)]));
    }
    return {
      styles,
      proto: Object.getOwnPropertyNames(Object.prototype).sort(),
      polluted: Object.keys({}).length + ('polluted' in {} ? 1 : 0),
    };
  });
}

async function renderIn(page, kind, bytes) {
  return page.evaluate(
    async ([what, data]) => {
      const content = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      const area = document.querySelector('.vw-c');
      if (what === 'word') await window.vl.word.renderWord(content, area, { name: 'hostile.docx' });
      if (what === 'workbook') await window.vl.workbook.renderWorkbook(content, area);
      if (what === 'slides') {
        const JSZip = window.vl.jszip.default ?? window.vl.jszip;
        await window.vl.slides.renderPptx(await JSZip.loadAsync(content), area);
      }
    },
    [kind, Buffer.from(bytes).toString('base64')],
  );
}

const shownText = (page) =>
  page.evaluate(() => {
    const area = document.querySelector('.vw-c');
    const frame = area.querySelector('iframe');
    return frame ? frame.contentDocument.body.textContent : area.textContent;
  });

async function expectContained(page, seen, before) {
  expect(await page.evaluate(() => window.__vlCanary)).toBeUndefined();
  expect(await desktopState(page)).toEqual(before);
  expect(await canaryHits()).toEqual([]);
  expect(seen.errors).toEqual([]);
}

describe('a hostile Word document', () => {
  it('runs nothing, loads nothing, styles nothing outside its frame and still shows its text', async () => {
    const { page, seen } = await openDesktop();
    const before = await desktopState(page);
    await renderIn(page, 'word', await hostileDocx());
    const text = await shownText(page);
    for (const expected of docxText) expect(text).toContain(expected);
    expect(text).not.toContain('alt chunk text');

    const frame = await page.evaluate(() => {
      const f = document.querySelector('.vw-c iframe');
      const doc = f.contentDocument;
      return {
        sandbox: f.getAttribute('sandbox'),
        policy: doc.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content,
        styleInFrame: [...doc.querySelectorAll('style')].some((s) => s.textContent.includes('__canary')),
        nestedFrames: doc.querySelectorAll('iframe, script, object, embed').length,
        links: [...doc.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')]),
        pagesStyleSheets: document.styleSheets.length,
      };
    });
    expect(frame.sandbox).toBe('allow-same-origin');
    expect(frame.policy).toContain("default-src 'none'");
    // The document's style values that end their rules never reach the style text at all.
    expect(frame.styleInFrame).toBe(false);
    expect(frame.nestedFrames).toBe(0);
    expect(frame.links).toEqual([
      ['Script link', null],
      ['Web link', 'https://example.com/report'],
      ['To the end', '#end'],
    ]);

    // Clicking each link: the web link goes to a new window (the host's browser hand-off), the others
    // never navigate or run.
    const frameHandle = page.frameLocator('.vw-c iframe');
    for (const name of ['Script link', 'Web link', 'To the end']) {
      await frameHandle.getByText(name, { exact: true }).click();
    }
    expect(await page.evaluate(() => window.__opened)).toEqual([
      ['https://example.com/report', '_blank', 'noopener,noreferrer'],
    ]);
    expect(
      await page.evaluate(() => document.querySelector('.vw-c iframe').contentWindow.location.href),
    ).toBe('about:srcdoc');
    await expectContained(page, seen, before);
    await page.close();
  });
});

describe('hostile workbooks', () => {
  it('shows cells, sheet names and links as text, keeping only web links', async () => {
    const { page, seen } = await openDesktop();
    const before = await desktopState(page);
    await renderIn(page, 'workbook', hostileXlsx());
    const text = await shownText(page);
    for (const expected of xlsxText) expect(text).toContain(expected);
    const view = await page.evaluate(() => {
      const area = document.querySelector('.vw-c');
      return {
        tabs: [...area.querySelectorAll('[role="tab"]')].map((t) => [
          t.textContent,
          t.getAttribute('aria-selected'),
        ]),
        // The viewer's own structure (its parts and their columns) aside, only cells and links.
        elements: [...area.querySelectorAll('.vw-sheet *:not(div.vw-part, colgroup, col)')]
          .map((e) => e.localName)
          .filter((n) => !/^(table|tbody|tr|td|a)$/.test(n)),
        links: [...area.querySelectorAll('.vw-sheet a')].map((a) => [a.textContent, a.getAttribute('href')]),
        styled: area.querySelectorAll('[style]:not(col, .vw-part), [onerror], [onload], [id]').length,
        // The viewer's own styles: column widths and the measured sizes of finished parts.
        ownStyles: [...area.querySelectorAll('.vw-sheet col[style], .vw-sheet .vw-part[style]')]
          .flatMap((el) => [...el.style])
          .filter((name) => !['width', 'contain-intrinsic-width', 'contain-intrinsic-height'].includes(name)),
      };
    });
    expect(view.tabs).toEqual([
      ['Budget', 'true'],
      ['<svg onload=__vlCanary=1>', 'false'],
    ]);
    expect(view.elements).toEqual([]);
    expect(view.links).toEqual([
      ['Script link', null],
      ['Web link', 'https://example.com/sheet'],
    ]);
    expect(view.styled).toBe(0);
    expect(view.ownStyles).toEqual([]);
    await page.getByRole('link', { name: 'Web link' }).click();
    await page.locator('.vw-sheet').getByText('Script link').click();
    expect(await page.evaluate(() => window.__opened)).toEqual([
      ['https://example.com/sheet', '_blank', 'noopener,noreferrer'],
    ]);
    await page.getByRole('tab', { name: '<svg onload=__vlCanary=1>' }).click();
    await page.locator('.vw-sheet').getByText('second sheet').waitFor();
    expect(await axeViolations(page, '.viewer')).toEqual([]);
    await expectContained(page, seen, before);
    await page.close();
  });

  it('keeps sheets named __proto__ and constructor from reaching the page objects', async () => {
    const { page, seen } = await openDesktop();
    const before = await desktopState(page);
    await renderIn(page, 'workbook', await pollutingXlsx());
    const tabs = await page.$$eval('.vw-c [role="tab"]', (els) => els.map((t) => t.textContent));
    expect(tabs).toEqual(['__proto__', 'constructor', 'Plain']);
    await page.getByRole('tab', { name: 'Plain' }).click();
    await page.locator('.vw-sheet').getByText('plain sheet text').waitFor();
    await page.getByRole('tab', { name: 'constructor' }).click();
    await page.waitForFunction(
      () =>
        document.querySelector('.vw-c [role="tab"][data-s="constructor"]')?.getAttribute('aria-selected') ===
        'true',
    );
    await expectContained(page, seen, before);
    await page.close();
  });
});

describe('a hostile slide deck', () => {
  it('draws text as text and drops colours that carry CSS', async () => {
    const { page, seen } = await openDesktop();
    const before = await desktopState(page);
    await renderIn(page, 'slides', await hostilePptx());
    const text = await shownText(page);
    for (const expected of pptxText) expect(text).toContain(expected);
    const slide = await page.evaluate(() => {
      const el = document.querySelector('.vw-c .slide');
      const cs = getComputedStyle(el);
      return {
        background: el.style.background,
        markup: el.querySelectorAll('img, style, script').length,
        position: cs.position,
        overflow: cs.overflow,
        runColour: getComputedStyle(el.querySelector('span')).color,
      };
    });
    expect(slide).toEqual({
      background: 'rgb(255, 255, 255)',
      markup: 0,
      position: 'relative',
      overflow: 'hidden',
      runColour: 'rgb(34, 34, 34)',
    });
    expect(await axeViolations(page, '.viewer')).toEqual([]);
    await expectContained(page, seen, before);
    await page.close();
  });
});
