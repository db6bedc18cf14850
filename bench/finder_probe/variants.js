// The variants the probe was run with while looking for the cost of a 10,000-item listing in WebKitGTK:
// each is a view mode, extra CSS, and optionally a rewrite of the Finder's markup. icons_as_backgrounds.diff
// is the product-side experiment measured with the real bench (icons as per-kind backgrounds, no
// per-item containment in icon view); it is kept for the record and is not applied.
export const variants = {
  grid: { mode: 'grid' },
  list: { mode: 'list' },
  // items drawn, no per-item containment
  gridVis: { mode: 'grid', css: '.v-grid .f-it{content-visibility:visible}' },
  // no drop-shadow filter on icons
  gridNoFilter: { mode: 'grid', css: '.v-grid .f-it .ico{filter:none}' },
  gridVisNoFilter: {
    mode: 'grid',
    css: '.v-grid .f-it{content-visibility:visible} .v-grid .f-it .ico{filter:none}',
  },
};
const noSvg = (m) => m.replace(/<svg[\s\S]*?<\/svg>/g, '');
const sized = '.v-grid .f-ic{display:block;width:56px;height:56px;flex-shrink:0}';
variants.gridNoSvg = { mode: 'grid', markup: noSvg, css: sized };
variants.gridNoSvgVis = {
  mode: 'grid',
  markup: noSvg,
  css: sized + '.v-grid .f-it{content-visibility:visible}',
};
// icons as one background per kind, numbered in the order the kinds first appear
const iconPattern = /<span class="f-ic">(<svg[\s\S]*?<\/svg>)<\/span>/g;
const iconKinds = (m) => {
  const kinds = new Map();
  for (const [, svg] of m.matchAll(iconPattern)) if (!kinds.has(svg)) kinds.set(svg, kinds.size);
  return kinds;
};
const bgIcons = (m) => {
  const kinds = iconKinds(m);
  return m.replace(iconPattern, (all, svg) => `<span class="f-ic" data-k="${kinds.get(svg)}"></span>`);
};
export function bgCss(m) {
  return [...iconKinds(m)]
    .map(
      ([svg, k]) =>
        `.f-ic[data-k="${k}"]{background:url("data:image/svg+xml,${encodeURIComponent(svg)}") no-repeat}`,
    )
    .join('\n');
}
variants.gridBg = { mode: 'grid', markup: bgIcons, cssFromMarkup: bgCss, css: sized };
variants.gridBgVis = {
  mode: 'grid',
  markup: bgIcons,
  cssFromMarkup: bgCss,
  css: sized + '.v-grid .f-it{content-visibility:visible}',
};
variants.gridBgVisF = {
  mode: 'grid',
  markup: bgIcons,
  cssFromMarkup: bgCss,
  css:
    sized +
    '.v-grid .f-it{content-visibility:visible} .v-grid .f-ic{filter:drop-shadow(0 3px 6px rgba(0,0,0,.3))}',
};
variants.gridBgF = {
  mode: 'grid',
  markup: bgIcons,
  cssFromMarkup: bgCss,
  css: sized + '.v-grid .f-ic{filter:drop-shadow(0 3px 6px rgba(0,0,0,.3))}',
};
// the drop shadow drawn by one shared SVG filter inside each picture instead of a CSS filter (no layer)
const defs =
  '<svg width="0" height="0" style="position:absolute" aria-hidden="true"><filter id="vlsh" x="-50%" y="-50%" width="200%" height="200%"><feDropShadow dx="0" dy="3.43" stdDeviation="3.43" flood-color="#000" flood-opacity=".3"/></filter></svg>';
const svgFilter = (m) =>
  defs + m.replace(/(<svg[^>]*>)([\s\S]*?)(<\/svg>)/g, '$1<g filter="url(#vlsh)">$2</g>$3');
variants.gridSvgF = {
  mode: 'grid',
  markup: svgFilter,
  css: '.v-grid .f-it .ico{filter:none;overflow:visible}',
};
variants.gridSvgFVis = {
  mode: 'grid',
  markup: svgFilter,
  css: '.v-grid .f-it .ico{filter:none;overflow:visible} .v-grid .f-it{content-visibility:visible}',
};
variants.listNoSvg = { mode: 'list', markup: noSvg, css: '.v-list .f-ic{width:20px;height:20px}' };
variants.listVis = { mode: 'list', css: '.v-list .f-grp{content-visibility:visible}' };
// What one item's selection restyle costs at the next layout, with parts of the selected look taken
// away: over items drawn without their own containment (sel...), and without a remembered size (f...).
const selected = ".v-grid .f-it[aria-selected='true']";
const selectionRules = {
  ItemOnly: `${selected} .f-nm{background:none;color:inherit}`,
  NameOnly: `${selected}{background:none}`,
  NameColor: `${selected}{background:none} ${selected} .f-nm{background:none}`,
  NameBg: `${selected}{background:none} ${selected} .f-nm{color:inherit}`,
  Plain: `${selected}{background:none} ${selected} .f-nm{background:none;color:inherit}`,
  NoClamp: '.v-grid .f-it .f-nm{display:block;-webkit-line-clamp:unset;line-clamp:none}',
};
const base2 = sized + '.v-grid .f-it{content-visibility:visible;contain-intrinsic-size:none}';
for (const [prefix, base] of [
  ['sel', sized + '.v-grid .f-it{content-visibility:visible}'],
  ['f', base2],
]) {
  for (const [suffix, rule] of Object.entries(selectionRules))
    variants[prefix + suffix] = { mode: 'grid', markup: noSvg, css: base + rule };
}
variants.fBase = { mode: 'grid', markup: noSvg, css: base2 };
variants.fClassSel = {
  mode: 'grid',
  markup: noSvg,
  dropAria: true,
  css:
    base2 + '.v-grid .f-it.sel{background:#00000012} .v-grid .f-it.sel .f-nm{background:#d3460f;color:#fff}',
};
const noRuns = (m) =>
  noSvg(m)
    .replace(/<div class="f-grp" role="none"[^>]*>/g, '')
    .replace(/<\/div><\/div>/g, '</div>');
variants.fNoRuns = { mode: 'grid', markup: noRuns, css: base2 };
variants.fWill = { mode: 'grid', markup: noSvg, css: base2 + '.f-items{will-change:transform}' };
variants.fStrictArea = { mode: 'grid', markup: noSvg, css: base2 + '.f-items{contain:strict}' };
variants.fItemLayout = { mode: 'grid', markup: noSvg, css: base2 + '.v-grid .f-it{contain:layout style}' };
