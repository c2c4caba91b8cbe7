import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { BrandLogo } from './BrandLogo';

describe('BrandLogo', () => {
  it('draws the word as one text without spans, so WebKit honours its length', () => {
    const { container } = render(<BrandLogo />);
    expect(screen.getByRole('img', { name: 'CARBUNEX' })).toHaveClass('brand-logo', 'brand-logo-normal');
    const texts = container.querySelectorAll('text');
    expect(texts).toHaveLength(1);
    expect(texts[0].children).toHaveLength(0);
    expect(texts[0]).toHaveTextContent('CARBUNEX');
    expect(texts[0]).toHaveAttribute('textLength', '1290');
  });

  it('gives each drawing its own ink, so two marks on one page do not share a gradient', () => {
    const { container } = render(
      <>
        <BrandLogo compact />
        <BrandLogo compact className="extra" />
      </>,
    );
    const ids = Array.from(container.querySelectorAll('linearGradient')).map((g) => g.id);
    expect(new Set(ids).size).toBe(2);
    const fills = Array.from(container.querySelectorAll('text')).map((t) => t.getAttribute('fill'));
    expect(fills).toEqual(ids.map((id) => `url(#${id})`));
    expect(screen.getAllByRole('img', { name: 'CARBUNEX' })[1]).toHaveClass('brand-logo-compact', 'extra');
  });
});
