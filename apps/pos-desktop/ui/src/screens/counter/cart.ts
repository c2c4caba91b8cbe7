// The counter's cart: one line per size/colour variant, in the order added,
// never above the variant's stock as last loaded. Pure functions over an
// immutable list; an unchanged cart is returned as the same array so React
// skips the redraw and the preview.

import type { CartLineRequest, ProductVariantDto, ProductWithVariantsDto } from '../../lib/types';

export interface PosCartLine {
  product: ProductWithVariantsDto;
  variant: ProductVariantDto;
  qty: number;
}

export type Cart = readonly PosCartLine[];

/** Adds one unit of a variant: a new line at the end, or +1 up to the stock. */
export function addVariant(cart: Cart, product: ProductWithVariantsDto, variant: ProductVariantDto): Cart {
  if (variant.id === null || variant.id === undefined || variant.stock <= 0) return cart;
  const at = cart.findIndex((l) => l.variant.id === variant.id);
  if (at < 0) return [...cart, { product, variant, qty: 1 }];
  const line = cart[at];
  if (line.qty >= line.variant.stock) return cart;
  return cart.map((l, i) => (i === at ? { ...l, qty: l.qty + 1 } : l));
}

/** "+" is +1, "−" is −1, "×" is minus the whole quantity; 0 or less removes the line. */
export function changeQty(cart: Cart, variantId: number, delta: number): Cart {
  const at = cart.findIndex((l) => l.variant.id === variantId);
  if (at < 0) return cart;
  const line = cart[at];
  const next = Math.min(line.variant.stock, line.qty + delta);
  if (next <= 0) return cart.filter((_, i) => i !== at);
  if (next === line.qty) return cart;
  return cart.map((l, i) => (i === at ? { ...l, qty: next } : l));
}

/** What the core prices: one line per variant that has an id, in cart order. */
export const cartItems = (cart: Cart): CartLineRequest[] =>
  cart.filter((l) => l.variant.id !== null && l.variant.id !== undefined).map((l) => ({
    variant_id: l.variant.id as number,
    qty: l.qty,
  }));

export const itemCount = (cart: Cart): number => cart.reduce((n, l) => n + l.qty, 0);

export const list1Subtotal = (cart: Cart): number => cart.reduce((s, l) => s + l.product.price_list1_usd * l.qty, 0);

export const list2Price = (p: ProductWithVariantsDto): number => p.price_list2_usd ?? p.price_list1_usd;

export const list2Subtotal = (cart: Cart): number => cart.reduce((s, l) => s + list2Price(l.product) * l.qty, 0);

/** The quantity of a variant already in the cart (0 when it has no line). */
export function qtyInCart(cart: Cart, variantId: number | null): number {
  if (variantId === null) return 0;
  return cart.find((l) => l.variant.id === variantId)?.qty ?? 0;
}
