// Long workbooks in Chromium: the viewer's worker (real SheetJS) hands a sheet over in pieces and the
// page draws them one after another, in tables of a few hundred rows. In the end the sheet must hold
// what SheetJS writes for the whole sheet, sanitised the same way, and look exactly as that one table
// does, wherever it is scrolled to; choosing another tab meanwhile shows only that sheet.
import { beforeAll, describe, expect, it } from 'vitest';
import { openModulePage, routeModulePage } from '../support/auth.js';
import { useBrowserSuite } from '../support/suite.js';
import { longWorkbook } from './long_workbook.js';

const modules = { workbook: 'page/src/viewers/workbook.js', reference: 'tests/browser/sheet_reference.js' };
const ROWS = 3000;

const env = useBrowserSuite();

beforeAll(async () => {
  await routeModulePage(env.context, { modules, boot: false });
});

async function openPage() {
  const page = await env.newPage();
  const seen = env.seen(page);
  await openModulePage(page);
  return { page, seen };
}

// Renders the workbook into a fresh area; window.__view is the viewer once its first rows show.
function render(page, bytes) {
  return page.evaluate(async (data) => {
    const content = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const area = document.createElement('div');
    area.className = 'vw-c';
    area.style.cssText = 'height:500px;overflow:auto';
    document.body.append(area);
    window.__area = area;
    window.__view = await window.vl.workbook.renderWorkbook(content, area, { name: 'Ledger.xlsx' });
    return area.querySelectorAll('.vw-sheet tr').length;
  }, Buffer.from(bytes).toString('base64'));
}

describe('a long workbook', () => {
  it('shows its first rows, then every row as SheetJS writes the whole sheet', async () => {
    const { page, seen } = await openPage();
    const { bytes, ledgerHtml } = longWorkbook(ROWS);
    const firstRows = await render(page, bytes);
    expect(firstRows).toBeGreaterThan(0);
    expect(firstRows).toBeLessThan(ROWS);
    const drawn = await page.evaluate(async (whole) => {
      // The rows of a table as lists of cells: text, spans and link target.
      const rowsOf = (table) =>
        [...table.rows].map((row) =>
          [...row.cells].map((cell) => [
            cell.textContent,
            cell.rowSpan,
            cell.colSpan,
            cell.querySelector('a')?.getAttribute('href') ?? null,
          ]),
        );
      await window.__view.drawn;
      const sheet = document.querySelector('.vw-sheet');
      const reference = window.vl.reference.referenceSheet(whole);
      const tables = [...sheet.querySelectorAll('table')];
      return {
        tables: tables.length,
        others: sheet.children.length,
        rows: tables.flatMap(rowsOf),
        expected: rowsOf(reference.querySelector('table')),
      };
    }, ledgerHtml);
    expect(drawn.tables).toBeGreaterThan(1);
    expect(drawn.others).toBe(drawn.tables);
    expect(drawn.rows).toHaveLength(ROWS);
    expect(drawn.rows).toEqual(drawn.expected);
    expect(drawn.rows[49][1]).toEqual(['ACC-49', 31, 1, null]);
    expect(drawn.rows[ROWS - 6][0]).toEqual(['line 2994', 1, 1, 'https://example.com/late']);
    expect(drawn.rows[ROWS - 5][0]).toEqual(['line 2995', 1, 1, null]);
    expect(await page.evaluate(() => window.__vlCanary)).toBeUndefined();
    expect(seen.errors).toEqual([]);
    await page.close();
  });

  it('looks, wherever it is scrolled to, exactly as the one table SheetJS writes', async () => {
    const { page, seen } = await openPage();
    await page.addStyleTag({ path: 'page/styles/viewers.css' });
    const { bytes, ledgerHtml } = longWorkbook(ROWS);
    await render(page, bytes);
    await page.evaluate(() => window.__view.drawn);
    const frames = () =>
      page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // The top, the merged cell, a join of two tables, the middle, where the columns widen, the end.
    const places = await page.evaluate(() => {
      const tables = [...window.__area.querySelectorAll('.vw-sheet table')];
      const top = (el) => el.getBoundingClientRect().top - window.__area.getBoundingClientRect().top;
      return [0, 1200, top(tables[1]) - 200, window.__area.scrollHeight / 2, top(tables.at(-2)) - 100, 1e9];
    });
    const shots = async () => {
      const taken = [];
      for (const y of places) {
        await page.evaluate((to) => window.__area.scrollTo(0, to), y);
        await frames();
        await frames();
        taken.push(await page.locator('.vw-c').screenshot());
      }
      return taken;
    };
    const drawn = await shots();
    await page.evaluate(async (whole) => {
      const sheet = window.__area.querySelector('.vw-sheet');
      sheet.replaceChildren(window.vl.reference.referenceSheet(whole));
    }, ledgerHtml);
    const reference = await shots();
    drawn.forEach((shot, i) => expect(shot.equals(reference[i]), `at ${places[i]} px`).toBe(true));
    expect(seen.errors).toEqual([]);
    await page.close();
  });

  it('shows only the sheet of a tab chosen while the long sheet is still drawn', async () => {
    const { page, seen } = await openPage();
    const firstRows = await render(page, longWorkbook(ROWS).bytes);
    expect(firstRows).toBeLessThan(ROWS);
    await page.getByRole('tab', { name: 'Notes' }).click();
    await page.locator('.vw-sheet').getByText('the end').waitFor();
    const shown = await page.evaluate(async () => {
      await window.__view.drawn;
      // One more turn for anything the long sheet's draw might still have had on its way.
      await new Promise((resolve) => setTimeout(resolve, 0));
      return {
        text: [...document.querySelectorAll('.vw-sheet td')].map((td) => td.textContent),
        tabs: [...document.querySelectorAll('[role="tab"]')].map((t) => t.getAttribute('aria-selected')),
      };
    });
    expect(shown.text).toEqual(['notes', 'the end']);
    expect(shown.tabs).toEqual(['false', 'true']);
    await page.getByRole('tab', { name: 'Ledger' }).click();
    await page.waitForFunction((rows) => document.querySelectorAll('.vw-sheet tr').length === rows, ROWS);
    expect(seen.errors).toEqual([]);
    await page.close();
  });
});
