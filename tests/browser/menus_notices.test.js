// The toast and the prompt dialog in real Chromium; the toast's timers run on Playwright's clock.
import { describe, expect, it } from 'vitest';
import { axeViolations } from '../support/axe.js';
import { useBrowserSuite } from '../support/suite.js';
import { rectOf } from '../support/harness.js';

// Pages opened through env.openHarness are closed after each test.
const env = useBrowserSuite({ harness: true });
let page;

const start = new Date('2026-03-02T09:00:00Z');

// Playwright's installed clock keeps flowing with real time until it is paused; the toast tests pause
// it so that only runFor moves it.
async function openWithClock() {
  const p = await env.openHarness(null, {
    beforeGoto: (fresh) => fresh.clock.install({ time: start }),
  });
  await p.clock.pauseAt(new Date(start.getTime() + 60_000));
  return p;
}

function toast() {
  return page.evaluate(() => {
    const el = document.getElementById('toast');
    return {
      text: el.firstChild?.textContent ?? '',
      className: el.className,
      role: el.getAttribute('role'),
      buttons: [...el.querySelectorAll('button')].map((b) => b.textContent),
      pointer: getComputedStyle(el).pointerEvents,
    };
  });
}

describe('toast', () => {
  it('replaces a notice at once and gives each its own display time', async () => {
    page = await openWithClock();
    await page.evaluate(() => window.vl.showToast('First'));
    expect(await toast()).toMatchObject({ text: 'First', className: 'toast show', role: 'status' });
    await page.clock.runFor(3000);
    await page.evaluate(() => window.vl.showToast('Second'));
    expect(await toast()).toMatchObject({ text: 'Second', className: 'toast show' });
    // The first notice's timer would have hidden it at 3800 ms; the second keeps its own 3800 ms.
    await page.clock.runFor(3000);
    expect((await toast()).className).toBe('toast show');
    await page.clock.runFor(800);
    expect((await toast()).className).toBe('toast');
  });

  it('keeps a notice with an action for 7 s and drops the action when an error replaces it', async () => {
    page = await openWithClock();
    await page.evaluate(() =>
      window.vl.showToast('Moved “a.txt” to Trash', false, { label: 'Undo', run() {} }),
    );
    expect(await toast()).toMatchObject({ className: 'toast show act', buttons: ['Undo'], pointer: 'auto' });
    await page.clock.runFor(6999);
    expect((await toast()).className).toBe('toast show act');
    await page.clock.runFor(1);
    expect(await toast()).toMatchObject({ className: 'toast act', pointer: 'none' });
    await page.evaluate(() =>
      window.vl.showToast('Moved “b.txt” to Trash', false, { label: 'Undo', run() {} }),
    );
    await page.evaluate(() => window.vl.showToast('Restore failed: gone', true));
    expect(await toast()).toMatchObject({
      text: 'Restore failed: gone',
      className: 'toast show bad',
      role: 'alert',
      buttons: [],
      pointer: 'none',
    });
  });

  it('runs the action from a real click, and a hidden toast lets clicks through', async () => {
    page = await openWithClock();
    await page.evaluate(() => {
      window.ran = [];
      // A button under the toast's place shows whether a click goes through the hidden toast.
      const under = document.createElement('button');
      under.id = 'under';
      under.textContent = 'Under';
      under.style.cssText = 'position:fixed;left:0;right:0;bottom:80px;height:60px;';
      under.addEventListener('click', () => window.ran.push('under'));
      document.getElementById('desk').append(under);
      window.vl.showToast('Moved', false, { label: 'Undo', run: () => window.ran.push('undo') });
    });
    await page.clock.runFor(300);
    await page.click('#toast button');
    expect(await page.evaluate(() => window.ran)).toEqual(['undo']);
    expect((await toast()).className).toBe('toast act');
    await page.clock.runFor(300);
    const r = await rectOf(page, '#toast button');
    await page.mouse.click(r.left + r.width / 2, r.top + r.height / 2);
    expect(await page.evaluate(() => window.ran)).toEqual(['undo', 'under']);
  });

  it('shows markup as text', async () => {
    page = await openWithClock();
    const text = `<img src=x onerror="window.__pwned=1"> "q" & 'a'`;
    await page.evaluate((t) => window.vl.showToast(t, true, { label: t, run() {} }), text);
    expect(await page.$$eval('#toast img', (i) => i.length)).toBe(0);
    expect(await toast()).toMatchObject({ text, buttons: [text] });
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
  });

  it.each([
    ['a plain notice', false, null],
    ['an error with an action', true, 'Undo'],
  ])('passes axe-core with %s', async (_name, bad, label) => {
    page = await openWithClock();
    await page.evaluate(
      ({ bad, label }) =>
        window.vl.showToast('Renamed to notes.txt', bad, label ? { label, run() {} } : undefined),
      { bad, label },
    );
    await page.clock.runFor(250);
    // axe-core waits on timers of its own, so the clock flows again while it runs.
    await page.clock.resume();
    expect(await axeViolations(page)).toEqual([]);
  });
});

// Starts a prompt and keeps its promise on the page as window.answer.
async function startPrompt(...args) {
  await page.evaluate((args) => {
    window.answer = window.vl.promptText(...args);
  }, args);
  await page.waitForSelector('dialog.dlg[open]');
}

const answer = () => page.evaluate(() => window.answer);

function selection() {
  return page.$eval('#dlg-i', (input) => ({
    focused: document.activeElement === input,
    selected: input.value.slice(input.selectionStart, input.selectionEnd),
  }));
}

describe('prompt', () => {
  it.each([
    ['notes.final.txt', 'notes.final'],
    ['.bashrc', '.bashrc'],
    ['untitled folder', 'untitled folder'],
  ])('selects the right part of %s', async (text, selected) => {
    page = await env.openHarness();
    await startPrompt('Rename', text, 'Rename');
    expect(await selection()).toEqual({ focused: true, selected });
  });

  it('answers typed text trimmed, by Enter', async () => {
    page = await env.openHarness();
    await startPrompt('Rename “notes.final.txt”', 'notes.final.txt', 'Rename');
    // Typing replaces the selection and keeps the extension.
    await page.keyboard.type('  summary');
    await page.keyboard.press('End');
    await page.keyboard.type('   ');
    await page.keyboard.press('Enter');
    expect(await answer()).toBe('summary.txt');
    expect(await page.$('dialog')).toBeNull();
  });

  it.each([
    [
      'only spaces, confirmed',
      async () => {
        await page.fill('#dlg-i', '    ');
        await page.click('.dlg .pri');
      },
      null,
    ],
    [
      'Cancel',
      async () => {
        await page.fill('#dlg-i', 'changed');
        await page.click('.dlg-c');
      },
      null,
    ],
    [
      'Escape',
      async () => {
        await page.fill('#dlg-i', 'changed');
        await page.keyboard.press('Escape');
      },
      null,
    ],
    ['the unchanged default, confirmed', async () => page.click('.dlg .pri'), 'untitled folder'],
  ])('resolves %s to the expected answer', async (_name, act, expected) => {
    page = await env.openHarness();
    await startPrompt('New folder', 'untitled folder', 'Create');
    await act();
    expect(await answer()).toBe(expected);
    expect(await page.$('dialog')).toBeNull();
  });

  it('shows markup as text and is modal', async () => {
    page = await env.openHarness();
    const label = `Rename “<img src=x onerror="window.__pwned=1">” & 'x'`;
    await startPrompt(label, `<b>"x"</b>.txt`, '<i>Go</i>');
    expect(await page.$$eval('dialog img, dialog b, dialog i', (e) => e.length)).toBe(0);
    expect(await page.textContent('#dlg-t')).toBe(label);
    expect(await page.inputValue('#dlg-i')).toBe(`<b>"x"</b>.txt`);
    expect(await page.getByRole('dialog', { name: label, exact: true }).count()).toBe(1);
    expect(await page.getByRole('textbox', { name: label, exact: true }).count()).toBe(1);
    expect(await page.getByRole('button', { name: '<i>Go</i>', exact: true }).count()).toBe(1);
    // The page behind the modal dialog does not take presses.
    const opener = await rectOf(page, '#opener');
    const hit = await page.evaluate(
      ({ x, y }) =>
        document.elementFromPoint(x, y)?.closest('dialog') !== null || document.elementFromPoint(x, y)?.id,
      { x: opener.left + 5, y: opener.top + 5 },
    );
    expect(hit).not.toBe('opener');
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
  });

  it('passes axe-core while open', async () => {
    page = await env.openHarness();
    await startPrompt('Rename “notes.txt”', 'notes.txt', 'Rename');
    expect(await axeViolations(page)).toEqual([]);
  });
});
