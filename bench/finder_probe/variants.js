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
// icons as one background per kind
const bgIcons = (m) => {
  const kinds = new Map();
  return m.replace(/<span class="f-ic">(<svg[\s\S]*?<\/svg>)<\/span>/g, (all, svg) => {
    if (!kinds.has(svg)) kinds.set(svg, kinds.size);
    return `<span class="f-ic" data-k="${kinds.get(svg)}"></span>`;
  });
};
export function bgCss(m) {
  const kinds = new Map();
  for (const [, svg] of m.matchAll(/<span class="f-ic">(<svg[\s\S]*?<\/svg>)<\/span>/g))
    if (!kinds.has(svg)) kinds.set(svg, kinds.size);
  return [...kinds]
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
const nsv = sized + '.v-grid .f-it{content-visibility:visible}';
variants.selItemOnly = {
  mode: 'grid',
  markup: noSvg,
  css: nsv + ".v-grid .f-it[aria-selected='true'] .f-nm{background:none;color:inherit}",
};
variants.selNameOnly = {
  mode: 'grid',
  markup: noSvg,
  css: nsv + ".v-grid .f-it[aria-selected='true']{background:none}",
};
variants.selNone = {
  mode: 'grid',
  markup: noSvg,
  css:
    nsv +
    ".v-grid .f-it[aria-selected='true']{background:none} .v-grid .f-it[aria-selected='true'] .f-nm{background:none;color:inherit}",
};
variants.selNoClamp = {
  mode: 'grid',
  markup: noSvg,
  css: nsv + '.v-grid .f-it .f-nm{display:block;-webkit-line-clamp:unset;line-clamp:none}',
};
variants.gridNoSvgVisNoCis = {
  mode: 'grid',
  markup: noSvg,
  css: sized + '.v-grid .f-it{content-visibility:visible;contain-intrinsic-size:none}',
};
const base2 = sized + '.v-grid .f-it{content-visibility:visible;contain-intrinsic-size:none}';
variants.fItemOnly = {
  mode: 'grid',
  markup: noSvg,
  css: base2 + ".v-grid .f-it[aria-selected='true'] .f-nm{background:none;color:inherit}",
};
variants.fNameOnly = {
  mode: 'grid',
  markup: noSvg,
  css: base2 + ".v-grid .f-it[aria-selected='true']{background:none}",
};
variants.fNameColor = {
  mode: 'grid',
  markup: noSvg,
  css:
    base2 +
    ".v-grid .f-it[aria-selected='true']{background:none} .v-grid .f-it[aria-selected='true'] .f-nm{background:none}",
};
variants.fNameBg = {
  mode: 'grid',
  markup: noSvg,
  css:
    base2 +
    ".v-grid .f-it[aria-selected='true']{background:none} .v-grid .f-it[aria-selected='true'] .f-nm{color:inherit}",
};
variants.fNoClamp = {
  mode: 'grid',
  markup: noSvg,
  css: base2 + '.v-grid .f-it .f-nm{display:block;-webkit-line-clamp:unset;line-clamp:none}',
};
variants.fSelNone = {
  mode: 'grid',
  markup: noSvg,
  css:
    base2 +
    ".v-grid .f-it[aria-selected='true']{background:none} .v-grid .f-it[aria-selected='true'] .f-nm{background:none;color:inherit}",
};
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
