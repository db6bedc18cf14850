// Items of a Finder view dragged with the real pointer in Chromium against the real devsuite: onto a
// folder, the path bar's entries, the sidebar's "My Drive" and Trash, onto themselves and onto the
// background; the notices name the target as the view knows it, and a refused move says why.
import { describe, expect, it } from 'vitest';
import { drive, item, itemNames, openFinder, useFinderSuite, settled, viewSel } from './finder_page.js';

const suite = useFinderSuite();
let page;
const shots = process.env.VL_SHOTS_DIR;
const view = viewSel();

let caseNumber = 0;

// A fresh folder in the root holding a sub-folder "Inbox" and the files named; every case works in its
// own, so that the cases share nothing. Answers the folder's and the sub-folder's nodes.
async function makeCase(files) {
  caseNumber += 1;
  const { node: folder } = await drive(page, 'mkdir', `Case ${caseNumber}`, null);
  const { node: inbox } = await drive(page, 'mkdir', 'Inbox', folder.id);
  await page.evaluate(
    async ([names, parentId]) => {
      for (const name of names) await window.vl.upload.uploadFile(new File([name], name), parentId);
    },
    [files, folder.id],
  );
  return { folder, inbox };
}

async function namesIn(folderId) {
  const { items } = await drive(page, 'list', folderId);
  return items.map((n) => n.name).sort();
}

// The notice shown next, with whether it is an error.
async function nextToast() {
  await page.locator('#toast.show').waitFor();
  return page.$eval('#toast', (t) => ({ text: t.firstChild.textContent, bad: t.classList.contains('bad') }));
}

async function start(files, location) {
  page = await suite.openPage();
  const made = await makeCase(files);
  await openFinder(page, location ? location(made) : { t: 'folder', id: made.folder.id });
  return made;
}

describe('dropping an item', () => {
  it('onto a folder moves it there', async () => {
    const { folder, inbox } = await start(['a.txt']);
    await item(page, 'a.txt').dragTo(item(page, 'Inbox'));
    expect(await nextToast()).toEqual({ text: 'Moved to Inbox', bad: false });
    await expect.poll(() => itemNames(page)).toEqual(['Inbox']);
    expect(await namesIn(inbox.id)).toEqual(['a.txt']);
    expect(await namesIn(folder.id)).toEqual(['Inbox']);
  });

  it.each([
    ['the sidebar’s My Drive', `${view} .f-side [data-go="root"]`],
    ['the path bar’s My Drive', `${view} .f-path button[data-i="0"]`],
  ])('onto %s moves it to the root', async (_name, target) => {
    const { folder } = await start(['to-root.txt']);
    await item(page, 'to-root.txt').dragTo(page.locator(target));
    expect(await nextToast()).toEqual({ text: 'Moved to My Drive', bad: false });
    expect(await namesIn(folder.id)).toEqual(['Inbox']);
    expect(await namesIn(null)).toContain('to-root.txt');
    await drive(
      page,
      'trash',
      (await drive(page, 'list', null)).items.find((n) => n.name === 'to-root.txt').id,
    );
  });

  it('onto a path-bar folder this view never listed calls it "folder"', async () => {
    // The view opens in Inbox itself, so its parent is known only from the path.
    const { folder, inbox } = await start([], ({ inbox: sub }) => ({ t: 'folder', id: sub.id }));
    await page.evaluate(
      async ([parentId]) => window.vl.upload.uploadFile(new File(['x'], 'deep.txt'), parentId),
      [inbox.id],
    );
    await page.locator(`${view} .f-path button[data-i="0"]`).waitFor();
    await page.locator(`${view} .f-path button`, { hasText: 'Inbox' }).click();
    await settled(page);
    await item(page, 'deep.txt').dragTo(page.locator(`${view} .f-path button`, { hasText: folder.name }));
    expect(await nextToast()).toEqual({ text: 'Moved to folder', bad: false });
    expect(await namesIn(folder.id)).toEqual(['Inbox', 'deep.txt']);
  });

  it('onto the sidebar’s Trash moves it to the Trash', async () => {
    const { folder } = await start(['bin-me.txt']);
    await item(page, 'bin-me.txt').dragTo(page.locator(`${view} .f-side [data-go="trash"]`));
    expect(await nextToast()).toEqual({ text: 'Moved “bin-me.txt” to Trash', bad: false });
    expect(await namesIn(folder.id)).toEqual(['Inbox']);
  });

  it('lights the folder under the pointer and only that one', async () => {
    await start(['lit.txt']);
    const from = await item(page, 'lit.txt').boundingBox();
    const to = await item(page, 'Inbox').boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 8 });
    await page.mouse.move(to.x + to.width / 2 + 3, to.y + to.height / 2 + 3, { steps: 2 });
    expect(await page.$$eval(`${view} .drop-on .f-nm`, (els) => els.map((e) => e.textContent))).toEqual([
      'Inbox',
    ]);
    expect(await page.locator(`${view}.dropping`).count()).toBe(0);
    if (shots) await page.screenshot({ path: `${shots}/finder-drag-onto-folder.png` });
    await page.keyboard.press('Escape');
    await page.mouse.up();
  });
});

describe('drops that change nothing', () => {
  it('a folder onto itself, and an item onto the background', async () => {
    const { folder } = await start(['stay.txt']);
    const requests = [];
    page.on('request', (r) => {
      if (r.method() === 'PATCH') requests.push(r.url());
    });
    await item(page, 'Inbox').dragTo(item(page, 'Inbox'), { targetPosition: { x: 20, y: 20 } });
    const area = await page.locator(`${view} .f-items`).boundingBox();
    await item(page, 'stay.txt').dragTo(page.locator(`${view} .f-items`), {
      targetPosition: { x: area.width - 10, y: area.height - 10 },
    });
    expect(requests).toEqual([]);
    expect(await page.locator('#toast.show').count()).toBe(0);
    expect(await namesIn(folder.id)).toEqual(['Inbox', 'stay.txt']);
  });

  it('shows a refused move with the service’s message alone', async () => {
    await start(['gone.txt']);
    // Another window moved the item to the Trash; this view still shows it.
    const { items } = await drive(page, 'search', 'gone.txt');
    await drive(page, 'trash', items[0].id);
    await item(page, 'gone.txt').dragTo(item(page, 'Inbox'));
    expect(await nextToast()).toEqual({
      text: "Items in the Trash can't be moved. Put it back first.",
      bad: true,
    });
  });
});
