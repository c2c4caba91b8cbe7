// The product's word mark, drawn inline so it needs no image file: the name
// in a heavy face, its first letters near-black and the rest navy, cut by
// thin slanted gaps and crossed by three slanted sky-blue strokes.
// Normal size on the login screen; `compact` in the header and quick menu.
//
// The word is one <text> without <tspan> children: WebKit (the desktop
// window) ignores `textLength` on a text made of spans and draws the word at
// the fallback face's own width, cut off at both ends. The two colours come
// from a gradient with a hard stop under the sky strokes instead.

import { useId } from 'react';

interface BrandLogoProps {
  compact?: boolean;
  className?: string;
}

// Slanted bands (parallelograms) across the full height of the mark.
const band = (x: number, width: number, lean = 60): string =>
  `M${x + lean} 0 L${x + lean + width} 0 L${x + width} 220 L${x} 220 Z`;

// Where the ink turns from near-black to navy: between "CAR" and "BUNEX",
// under the strokes whatever face draws the word.
const COLOUR_SPLIT_X = 510;

export function BrandLogo({ compact = false, className = '' }: BrandLogoProps) {
  // One gradient per drawing: the header and the quick menu show the mark at once.
  const inkId = `brand-ink-${useId().replace(/[^0-9A-Za-z_-]/g, '')}`;
  const classes = ['brand-logo', compact ? 'brand-logo-compact' : 'brand-logo-normal', className]
    .filter(Boolean)
    .join(' ');
  return (
    <svg className={classes} viewBox="0 0 1365 220" role="img" aria-label="CARBUNEX" xmlns="http://www.w3.org/2000/svg">
      <defs>
        <linearGradient id={inkId} gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="1365" y2="0">
          <stop offset={COLOUR_SPLIT_X / 1365} stopColor="#0A0A0A" />
          <stop offset={COLOUR_SPLIT_X / 1365} stopColor="#0B2545" />
        </linearGradient>
      </defs>
      {/* textLength keeps the word inside the mark whatever face the system has */}
      <text
        x="682.5"
        y="205"
        textAnchor="middle"
        textLength={1290}
        lengthAdjust="spacingAndGlyphs"
        fontFamily="'Segoe UI', Arial, sans-serif"
        fontWeight={900}
        fontSize={250}
        letterSpacing={14}
        fill={`url(#${inkId})`}
      >
        CARBUNEX
      </text>
      {/* thin slanted gaps cut in the letters */}
      <path d={band(230, 8)} fill="#FFFFFF" />
      <path d={band(735, 8)} fill="#FFFFFF" />
      <path d={band(1060, 8)} fill="#FFFFFF" />
      {/* the three sky strokes, between the two colours */}
      <path d={band(470, 12, 50)} fill="#0EA5E9" />
      <path d={band(496, 12, 50)} fill="#0EA5E9" />
      <path d={band(522, 12, 50)} fill="#0EA5E9" />
    </svg>
  );
}
