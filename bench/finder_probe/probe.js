// A probe for exploring, not a benchmark of record: fills the Finder's item area with given markup under
// extra CSS and times each phase (parse, style, layout, the frame after) beside plain list items, then
// selection changes and single-step diagnostics (an attribute or class change followed by a layout).
export async function probe({ markup, css, mode, presses, rounds, dropAria }) {
  if (dropAria) {
    for (const sheet of document.styleSheets) {
      let rules;
      try {
        rules = sheet.cssRules;
      } catch {
        continue;
      }
      for (let i = rules.length - 1; i >= 0; i -= 1)
        if (rules[i].cssText.includes('aria-selected')) sheet.deleteRule(i);
    }
  }
  const view = document.querySelector('.finder');
  const area = view.querySelector('.f-items');
  let st = document.getElementById('probe-css');
  if (!st) {
    st = document.createElement('style');
    st.id = 'probe-css';
    document.head.append(st);
  }
  st.textContent = css;
  area.classList.toggle('v-grid', mode === 'grid');
  area.classList.toggle('v-list', mode === 'list');
  const paint = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const out = { parse: [], style: [], layout: [], frame: [], total: [], base: [], key: [], keyLayout: [] };
  const rect = area.getBoundingClientRect();
  const box = document.createElement('div');
  Object.assign(box.style, {
    position: 'fixed',
    left: `${rect.left}px`,
    top: `${rect.top}px`,
    width: `${rect.width}px`,
    height: `${rect.height}px`,
    overflow: 'auto',
    background: '#fff',
    zIndex: '100000',
  });
  const names = [];
  for (let r = 0; r < rounds; r += 1) {
    // baseline
    document.body.append(box);
    let t = performance.now();
    // eslint-disable-next-line no-unsanitized/property -- a probe: the names are this probe's own.
    box.innerHTML = `<ul>${(names.length ? names : Array.from({ length: 10000 }, (_, i) => `Item ${i}`)).map((n) => `<li>${n}</li>`).join('')}</ul>`;
    await paint();
    out.base.push(performance.now() - t);
    box.remove();
    box.replaceChildren();
    area.innerHTML = '';
    await paint();
    const t0 = performance.now();
    // eslint-disable-next-line no-unsanitized/property -- a probe: the markup is the Finder's own, built in Node.
    area.innerHTML = markup;
    const t1 = performance.now();
    const items = area.getElementsByClassName('f-it');
    getComputedStyle(items[items.length - 1]).color;
    const t2 = performance.now();
    void area.scrollHeight;
    const t3 = performance.now();
    await paint();
    const t4 = performance.now();
    out.parse.push(t1 - t0);
    out.style.push(t2 - t1);
    out.layout.push(t3 - t2);
    out.frame.push(t4 - t3);
    out.total.push(t4 - t0);
    if (!names.length) for (const el of items) names.push(el.title);
  }
  // selection: ArrowRight-like moves from item 0, bursts of 10
  const items = area.getElementsByClassName('f-it');
  area.focus();
  area.scrollTop = 0;
  await paint();
  let index = 0;
  items[0].setAttribute('aria-selected', 'true');
  await paint();
  const press = () => {
    items[index].setAttribute('aria-selected', 'false');
    index += 1;
    const it = items[index];
    it.setAttribute('aria-selected', 'true');
    area.setAttribute('aria-activedescendant', it.id);
    it.scrollIntoView({ block: 'nearest' });
  };
  for (let p = 0; p < presses; p += 10) {
    const s = performance.now();
    for (let i = 0; i < 10; i += 1) press();
    out.key.push((performance.now() - s) / 10);
    await paint();
  }
  // layout cost after one attribute change (no scroll)
  for (let p = 0; p < 10; p += 1) {
    const s0 = performance.now();
    for (let i = 0; i < 5; i += 1) {
      items[index].setAttribute('aria-selected', 'false');
      index += 1;
      items[index].setAttribute('aria-selected', 'true');
      void area.scrollHeight;
    }
    out.keyLayout.push((performance.now() - s0) / 5);
    await paint();
  }
  const diag = async (name, fn) => {
    const v = [];
    for (let p = 0; p < 6; p += 1) {
      const s0 = performance.now();
      for (let i = 0; i < 5; i += 1) fn(i);
      v.push((performance.now() - s0) / 5);
      await paint();
    }
    out[name] = v;
  };
  await diag('dAttrX', () => {
    items[index].setAttribute('data-x', String(Math.random()));
    void area.scrollHeight;
  });
  await diag('dSelToggle', () => {
    const it = items[index];
    it.setAttribute('aria-selected', it.getAttribute('aria-selected') === 'true' ? 'false' : 'true');
    void area.scrollHeight;
  });
  await diag('dClassSel', () => {
    items[index].classList.toggle('sel');
    void area.scrollHeight;
  });
  await diag('dClass', () => {
    items[index].classList.toggle('zz');
    void area.scrollHeight;
  });
  await diag('dAriaChecked', () => {
    const it = items[index];
    it.setAttribute('aria-checked', it.getAttribute('aria-checked') === 'true' ? 'false' : 'true');
    void area.scrollHeight;
  });
  await diag('dActDesc', (i) => {
    area.setAttribute('aria-activedescendant', items[index + i + 1].id);
    void area.scrollHeight;
  });
  await diag('dSelStyle', () => {
    const it = items[index];
    it.setAttribute('aria-selected', it.getAttribute('aria-selected') === 'true' ? 'false' : 'true');
    getComputedStyle(it).color;
  });
  await diag('dScroll', (i) => {
    items[index + 40 + i * 7].scrollIntoView({ block: 'nearest' });
  });
  await diag('dScrollTop', () => {
    area.scrollTop += 50;
    void area.scrollHeight;
  });
  await diag('dOtherSel', () => {
    const it = items[index + 1];
    it.setAttribute('aria-selected', it.getAttribute('aria-selected') === 'true' ? 'false' : 'true');
    void area.scrollHeight;
  });
  items[index].setAttribute('aria-selected', 'false');
  items[index + 1].setAttribute('aria-selected', 'false');
  const res = { focused: area.matches(':focus-within') };
  for (const [k, v] of Object.entries(out))
    res[k] = k.startsWith('d')
      ? v.map((x) => Math.round(x * 10) / 10).join('/')
      : Math.round(median(v) * 100) / 100;
  res.keyAll = out.key.map((x) => Math.round(x)).join('/');
  res.ratio = Math.round((res.total / res.base) * 100) / 100;
  res.cols = getComputedStyle(area).gridTemplateColumns.split(' ').length;
  return res;
}
