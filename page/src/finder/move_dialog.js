// The Move to… dialog: a modal question, in the prompt's style, that lists the folders of My Drive
// (indented under their parents) and resolves to the one chosen, or to null when it is cancelled.
// The folders being moved, and everything inside them, are not offered: a folder cannot go into
// itself. The list is a listbox: the arrow keys, Home and End choose, Enter or a double-click moves.
import { html, setMarkup } from '../html.js';
import { driveApi } from '../drive.js';
import { showModalDialog } from '../prompt.js';

// How many folder listings the dialog asks for at most; a drive with more folders shows the first.
const MAX_LISTINGS = 200;
const INDENT_PX = 16;

const collator = new Intl.Collator(undefined, { numeric: true });

// The folders of My Drive in tree order, each { id, name, depth, path } with `path` the ids of the
// folders above it, leaving out `excluded` ids and what lies inside them.
export async function folderTree(excluded, list = (id) => driveApi.list(id)) {
  const rows = [{ id: null, name: 'My Drive', depth: 0, path: [] }];
  let listings = 0;
  async function walk(parent) {
    if (listings >= MAX_LISTINGS) return;
    listings += 1;
    const { items } = await list(parent.id);
    const folders = items
      .filter((n) => n.kind === 'folder' && !excluded.has(String(n.id)))
      .sort((a, b) => collator.compare(a.name, b.name));
    for (const folder of folders) {
      const row = {
        id: String(folder.id),
        name: String(folder.name ?? ''),
        depth: parent.depth + 1,
        path: parent.id == null ? [] : [...parent.path, parent.id],
      };
      rows.push(row);
      await walk(row);
    }
  }
  await walk(rows[0]);
  return rows;
}

function titleFor(nodes) {
  return nodes.length === 1 ? `Move “${String(nodes[0].name ?? '')}” to…` : `Move ${nodes.length} items to…`;
}

function optionElement(row, i) {
  const option = document.createElement('div');
  option.className = 'mv-o';
  option.id = `mv-o${i}`;
  option.setAttribute('role', 'option');
  option.setAttribute('aria-selected', 'false');
  option.style.paddingInlineStart = `${10 + row.depth * INDENT_PX}px`;
  option.textContent = row.name;
  return option;
}

// Asks where `nodes` go; `signal` (the asking view's) takes the dialog away with the view.
export function chooseFolder(nodes, signal) {
  const dialog = document.createElement('dialog');
  dialog.className = 'dlg mv-dlg';
  dialog.setAttribute('aria-labelledby', 'mv-t');
  setMarkup(
    dialog,
    html`<form method="dialog">
      <h2 id="mv-t">${titleFor(nodes)}</h2>
      <div class="mv-list" role="listbox" tabindex="0" aria-labelledby="mv-t" aria-busy="true"></div>
      <div class="dlg-b">
        <button type="button" class="btn dlg-c">Cancel</button>
        <button type="submit" class="btn pri" value="ok" disabled>Move</button>
      </div>
    </form>`,
  );
  const list = dialog.querySelector('.mv-list');
  const confirm = dialog.querySelector('.pri');
  let rows = [];
  let current = -1;

  function choose(index) {
    if (index < 0 || index >= rows.length) return;
    list.children[current]?.setAttribute('aria-selected', 'false');
    current = index;
    const option = list.children[index];
    option.setAttribute('aria-selected', 'true');
    list.setAttribute('aria-activedescendant', option.id);
    option.scrollIntoView({ block: 'nearest' });
  }

  async function fill() {
    try {
      rows = await folderTree(new Set(nodes.filter((n) => n.kind === 'folder').map((n) => String(n.id))));
    } catch (error) {
      list.setAttribute('role', 'group');
      setMarkup(list, html`<p class="f-empty" role="alert">${String(error?.message ?? error)}</p>`);
      return;
    } finally {
      list.removeAttribute('aria-busy');
    }
    list.replaceChildren(...rows.map(optionElement));
    confirm.disabled = false;
    choose(0);
  }

  list.addEventListener('keydown', (event) => {
    const steps = { ArrowDown: current + 1, ArrowUp: current - 1, Home: 0, End: rows.length - 1 };
    if (Object.hasOwn(steps, event.key)) {
      event.preventDefault();
      choose(Math.max(0, Math.min(rows.length - 1, steps[event.key])));
    } else if (event.key === 'Enter' && current >= 0) {
      event.preventDefault();
      confirm.click();
    }
  });
  const optionAt = (target) => [...list.children].indexOf(target.closest?.('.mv-o'));
  list.addEventListener('click', (event) => choose(optionAt(event.target)));
  list.addEventListener('dblclick', (event) => {
    if (optionAt(event.target) >= 0) confirm.click();
  });

  const answered = showModalDialog(
    dialog,
    () => {
      const row = rows[current];
      return row ? { id: row.id, name: row.name, path: row.path } : null;
    },
    signal,
  );
  list.focus();
  fill();
  return answered;
}
