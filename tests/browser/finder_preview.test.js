// The Finder's preview pane in real Chromium against the real devsuite: the details and the content of
// each kind of file, "Open PDF" opening the PDF Viewer, an answer that arrives after the selection has
// moved on, object URLs that all end once the window closes, and accessibility with the pane open.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { drive, item, openFinder, useFinderSuite, settled, viewSel } from './finder_page.js';

const suite = useFinderSuite();
let page;
const shots = process.env.VL_SHOTS_DIR;
const view = viewSel();
const pane = `${view} .f-pv`;

// Keeps the object URLs of the page that are still alive in window.vlUrls.
function countObjectUrls(p) {
  return p.addInitScript(() => {
    const create = URL.createObjectURL.bind(URL);
    const revoke = URL.revokeObjectURL.bind(URL);
    window.vlUrls = new Set();
    URL.createObjectURL = (blob) => {
      const url = create(blob);
      window.vlUrls.add(url);
      return url;
    };
    URL.revokeObjectURL = (url) => {
      window.vlUrls.delete(url);
      revoke(url);
    };
  });
}
const liveUrls = () => page.evaluate(() => [...window.vlUrls]);

async function openAt(folderName) {
  page = await suite.openPage({ beforeGoto: countObjectUrls });
  let location = { t: 'folder', id: null };
  if (folderName) {
    const { items } = await drive(page, 'list', null);
    location = { t: 'folder', id: items.find((n) => n.name === folderName).id };
  }
  await openFinder(page, location);
  await page.locator(`${view} .f-prev`).click();
}

async function select(name) {
  await item(page, name).click();
  await page.locator(`${pane} h4`, { hasText: name }).waitFor();
}

const details = () => page.$$eval(`${pane} dd`, (els) => els.map((e) => e.textContent));
const actions = () => page.$$eval(`${pane} .pv-acts > *`, (els) => els.map((e) => e.textContent));

// In-page checks that the content is really shown: pictures decoded, media with their metadata read.
const shown = {
  image: (name) =>
    page.waitForFunction(
      ([sel, alt]) => {
        const img = document.querySelector(`${sel} .pv-media img`);
        return img?.alt === alt && img.src.startsWith('blob:') && img.complete && img.naturalWidth > 0;
      },
      [pane, name],
    ),
  media: (tag, name) =>
    page.waitForFunction(
      ([sel, t, label]) => {
        const el = document.querySelector(`${sel} .pv-media ${t}`);
        return el?.getAttribute('aria-label') === label && el.controls && el.readyState >= 1;
      },
      [pane, tag, name],
    ),
};

describe('previews of each kind', () => {
  it.each([
    ['Photos', 'Landscape.png', 'image/png', () => shown.image('Landscape.png')],
    ['Photos', 'Logo.svg', 'image/svg+xml', () => shown.image('Logo.svg')],
    ['', 'Welcome.webm', 'video/webm', () => shown.media('video', 'Welcome.webm')],
    [
      'Music',
      'Chime.wav',
      'audio/wav',
      async () => {
        await shown.media('audio', 'Chime.wav');
        const first = await page.$eval(`${pane} .pv-media`, (m) => m.firstElementChild.tagName.toLowerCase());
        expect(first).toBe('svg');
      },
    ],
    [
      '',
      'Notes.txt',
      'text/plain',
      async () => {
        const text = page.locator(`${pane} .pv-media pre.pv-txt`);
        await text.waitFor();
        expect(await text.textContent()).toBe('Call the printer on Monday.\nBring the slides.\n');
        expect(await text.getAttribute('tabindex')).toBe('0');
      },
    ],
  ])('%s/%s shows its details and its content', async (folder, name, mime, check) => {
    await openAt(folder);
    await select(name);
    expect((await details())[0]).toBe(mime);
    expect(await actions()).toEqual(['Download']);
    await check();
    expect(await axeViolations(page, '#wins')).toEqual([]);
    if (shots) await page.screenshot({ path: `${shots}/finder-preview-${name}.png` });
  });

  it('shows a folder with an Open button that goes into it', async () => {
    await openAt('');
    await select('Photos');
    expect(await details()).toEqual(expect.arrayContaining(['Folder']));
    expect(await actions()).toEqual(['Open']);
    await page.locator(`${pane} .pv-open`).click();
    await settled(page);
    expect(await page.locator(`${view} .f-name`).textContent()).toBe('Photos');
    expect(await page.locator(`${pane} .f-empty`).textContent()).toBe('Select a file to preview it.');
  });

  it('offers Open PDF first, which goes to the viewers and never to an address of the content', async () => {
    await openAt('');
    await select('Getting Started.pdf');
    expect(await actions()).toEqual(['Open PDF', 'Download']);
    expect(await page.locator(`${pane} a`).count()).toBe(0);
    const pages = suite.browser.context.pages().length;
    await page.locator(`${pane} .pv-pdf`).click();
    await page.locator('#toast.show, .viewer.v-pdf').first().waitFor();
    expect(suite.browser.context.pages()).toHaveLength(pages);
    expect(await liveUrls()).toEqual([]);
    expect(await page.locator('a[href^="blob:"]').count()).toBe(0);
  });
});

describe('late answers and object URLs', () => {
  it('drops content that arrives after the selection moved on', async () => {
    await openAt('Photos');
    const { items } = await drive(
      page,
      'list',
      (await drive(page, 'list', null)).items.find((n) => n.name === 'Photos').id,
    );
    const slow = items.find((n) => n.name === 'Landscape.png');
    let letGo;
    const held = new Promise((resolve) => {
      letGo = resolve;
    });
    let answered;
    const done = new Promise((resolve) => {
      answered = resolve;
    });
    await page.route(`**/drive/v1/nodes/${slow.id}/content?inline=1`, async (route) => {
      await held;
      await route.continue();
      answered();
    });
    await item(page, 'Landscape.png').click();
    await select('Logo.svg');
    await shown.image('Logo.svg');
    letGo();
    await done;
    await page.waitForLoadState('networkidle');
    expect(await page.$$eval(`${pane} .pv-media img`, (els) => els.map((e) => e.alt))).toEqual(['Logo.svg']);
    expect(await liveUrls()).toHaveLength(1);
  });

  it('revokes every URL it made once the pane moves on and the window closes', async () => {
    await openAt('Photos');
    for (const name of ['Landscape.png', 'Desk.jpg', 'Logo.svg']) {
      await select(name);
      await shown.image(name);
      expect(await liveUrls()).toHaveLength(1);
    }
    await page.locator(`${view} .f-prev`).click();
    expect(await liveUrls()).toEqual([]);
    await page.locator(`${view} .f-prev`).click();
    await shown.image('Logo.svg');
    await page.locator('section[aria-labelledby="wt-finder"] .wb-close').click();
    await page.locator(view).waitFor({ state: 'detached' });
    expect(await liveUrls()).toEqual([]);
  });
});
