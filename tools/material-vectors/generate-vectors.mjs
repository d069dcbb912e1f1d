// SPDX-License-Identifier: MIT
// Writes the colour roles that @material/material-color-utilities computes for a set of
// seed colours, so the C++ theme can be compared with the reference implementation.
//
//   cd tools/material-vectors && npm install && npm run generate
//
// Output: tests/theme/data/material-vectors.json, one scheme per line so the test can read
// it without a JSON library.
import {writeFileSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {Hct, MaterialDynamicColors, SchemeTonalSpot} from '@material/material-color-utilities';

const here = dirname(fileURLToPath(import.meta.url));
const output = resolve(here, '../../tests/theme/data/material-vectors.json');

// The app's seed first; then colours that stress the gamut edges, greys and extremes.
const seeds = [
  0xFF673AB7, 0xFF4285F4, 0xFFB3261E, 0xFF00FF00, 0xFF006A6A,
  0xFFFFDE3F, 0xFF000000, 0xFFFFFFFF, 0xFF0000FF, 0xFFFF00FF,
];

// The app uses light at standard contrast; the other modes exercise the contrast rules.
const modes = [
  {dark: false, contrast: 0},
  {dark: true, contrast: 0},
  {dark: false, contrast: -1},
  {dark: false, contrast: 0.5},
  {dark: false, contrast: 1},
  {dark: true, contrast: 1},
];

// Every role of velmora::material::Scheme, in its order.
const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'background', 'onBackground',
  'surface', 'onSurface', 'surfaceVariant', 'onSurfaceVariant',
  'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer',
  'surfaceContainerHigh', 'surfaceContainerHighest',
  'outline', 'outlineVariant', 'shadow', 'scrim', 'surfaceTint',
  'inverseSurface', 'inverseOnSurface', 'inversePrimary',
];

const hex = (argb) => (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');

function schemeLine(seed, {dark, contrast}) {
  const scheme = new SchemeTonalSpot(Hct.fromInt(seed), dark, contrast);
  const fields = [`"seed": "${hex(seed)}"`, `"dark": ${dark}`, `"contrast": ${contrast}`];
  for (const role of roles) {
    const color = MaterialDynamicColors[role];
    if (!color) {
      throw new Error(`material-color-utilities has no role named ${role}`);
    }
    fields.push(`"${role}": "${hex(color.getArgb(scheme))}"`);
  }
  return `    {${fields.join(', ')}}`;
}

const lines = seeds.flatMap((seed) => modes.map((mode) => schemeLine(seed, mode)));
const text = [
  '{',
  '  "generator": "@material/material-color-utilities 0.3.0, SchemeTonalSpot",',
  '  "schemes": [',
  lines.join(',\n'),
  '  ]',
  '}',
  '',
].join('\n');
writeFileSync(output, text);
console.log(`wrote ${lines.length} schemes to ${output}`);
