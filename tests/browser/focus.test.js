// The keyboard focus never falls to the page body, in real Chromium with real key presses on the
// desktop-primitives harness: a menu's action, the prompt and the window it opens, and the toast whose
// Undo button goes away. After every key press a visible, named control holds the focus.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { expectFocusOnNamedControl, focusedControl } from '../support/focus.js';
import { useBrowserSuite } from '../support/suite.js';

const env = useBrowserSuite({ harness: true });

async function openWiredHarness() {
  const page = await env.openHarness();
  await page.evaluate(() => window.vl.wireItemMenu());
  return page;
}

// Presses keys one at a time and checks the focus after each.
async function press(page, ...keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await expectFocusOnNamedControl(page, key);
  }
}

async function focusedName(page) {
  return (await focusedControl(page)).name;
}

describe('a menu action', () => {
  it('that only runs leaves the focus on the control the menu was opened from', async () => {
    const page = await openWiredHarness();
    await press(page, 'Enter', 'ArrowDown', 'ArrowDown', 'Enter');
    expect(await page.evaluate(() => window.ran)).toEqual(['star']);
    expect(await focusedName(page)).toBe('Open');
    expect(await page.$('.ctx-layer')).toBeNull();
  });

  it.each([
    ['Enter', 'Report.pdf'],
    ['Escape', null],
  ])('that opens the prompt: %s closes it and the focus is back on the opener', async (key, answer) => {
    const page = await openWiredHarness();
    await press(page, 'Enter', 'ArrowDown', 'Enter');
    expect(await focusedControl(page)).toMatchObject({ id: 'dlg-i', name: 'Rename “Report.pdf”' });
    expect(await axeViolations(page)).toEqual([]);
    await press(page, key);
    await expect.poll(() => page.evaluate(() => window.ran)).toEqual([answer]);
    expect(await page.$('dialog')).toBeNull();
    expect(await focusedControl(page)).toMatchObject({ id: 'opener' });
  });

  it('that opens a window: Escape closes it and the focus is back on the opener', async () => {
    const page = await openWiredHarness();
    await press(page, 'Enter', 'Enter');
    expect(await focusedControl(page)).toMatchObject({ tag: 'section', name: 'Report.pdf' });
    await press(page, 'Tab', 'Tab', 'Escape');
    expect(await page.$('.win')).toBeNull();
    expect(await focusedControl(page)).toMatchObject({ id: 'opener' });
  });
});

describe('the toast', () => {
  it('hands the focus back when its Undo is pressed, and the "Restored" notice takes nothing', async () => {
    const page = await openWiredHarness();
    await press(page, 'Enter', 'ArrowUp', 'Enter');
    expect(await page.textContent('#toast')).toBe('Moved “Report.pdf” to TrashUndo');
    await press(page, 'Tab');
    expect(await focusedName(page)).toBe('Undo');
    expect(await axeViolations(page)).toEqual([]);
    await press(page, 'Enter');
    expect(await page.textContent('#toast')).toBe('Restored');
    expect(await focusedControl(page)).toMatchObject({ id: 'opener' });
  });

  it('hands the focus back when a new notice drops the Undo button that holds it', async () => {
    const page = await openWiredHarness();
    await press(page, 'Enter', 'ArrowUp', 'Enter', 'Tab');
    expect(await focusedName(page)).toBe('Undo');
    await page.evaluate(() => window.vl.showToast('Upload failed', true));
    expect(await focusedControl(page)).toMatchObject({ id: 'opener' });
  });
});

describe('a focused control that leaves the page', () => {
  it('hands the focus to the next control beside it', async () => {
    const page = await openWiredHarness();
    await page.evaluate(() => {
      const list = document.createElement('ul');
      list.setAttribute('aria-label', 'Items');
      for (const name of ['One', 'Two', 'Three']) {
        const item = document.createElement('li');
        const button = document.createElement('button');
        button.textContent = name;
        button.addEventListener('keydown', (event) => {
          if (event.key === 'Delete') item.remove();
        });
        item.append(button);
        list.append(item);
      }
      document.getElementById('desk').append(list);
      list.querySelector('button').focus();
    });
    await press(page, 'Delete');
    expect(await focusedName(page)).toBe('Two');
    await press(page, 'Tab', 'Delete');
    expect(await focusedName(page)).toBe('Two');
    await press(page, 'Delete');
    // The last item gone, the focus goes to the nearest control left: the opener before the list.
    expect(await focusedName(page)).toBe('Open');
  });
});
