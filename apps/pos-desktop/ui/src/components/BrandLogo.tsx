// The product's word mark, drawn inline so it needs no image file: the name
// in a heavy face, its first letters near-black and the rest navy, cut by
// thin slanted gaps and crossed by three slanted sky-blue strokes.
// Normal size on the login screen; `compact` in the header and quick menu.

interface BrandLogoProps {
  compact?: boolean;
  className?: string;
}

// Slanted bands (parallelograms) across the full height of the mark.
const band = (x: number, width: number, lean = 60): string =>
  `M${x + lean} 0 L${x + lean + width} 0 L${x + width} 220 L${x} 220 Z`;

export function BrandLogo({ compact = false, className = '' }: BrandLogoProps) {
  const classes = ['brand-logo', compact ? 'brand-logo-compact' : 'brand-logo-normal', className]
    .filter(Boolean)
    .join(' ');
  return (
    <svg className={classes} viewBox="0 0 1365 220" role="img" aria-label="CARBUNEX" xmlns="http://www.w3.org/2000/svg">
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
      >
        <tspan fill="#0A0A0A">CAR</tspan>
        <tspan fill="#0B2545">BUNEX</tspan>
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
