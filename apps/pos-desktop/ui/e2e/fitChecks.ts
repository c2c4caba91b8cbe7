// Geometry checks for screens at a till's width and on a phone: boxes that
// scroll sideways, actions that lie past the window's edge or are cut by the
// box they sit in, placeholders cut short, and a screenshot of each size kept
// as a test artefact (test-output/fit-<name>.png).

import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import { keepPageShot } from './steps';

export interface Size {
  width: number;
  height: number;
}

export const TILL_NARROW: Size = { width: 1024, height: 768 };
export const TILL: Size = { width: 1200, height: 700 };
export const TILL_WIDE: Size = { width: 1366, height: 768 };
export const PHONE: Size = { width: 390, height: 844 };

/** Two frames: the layout after a resize or a scroll has been drawn. */
export const settled = (page: Page): Promise<void> =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));

export async function resize(page: Page, size: Size): Promise<void> {
  await page.setViewportSize(size);
  await settled(page);
}

/**
 * Every box on the page that scrolls sideways (a scroller whose content is
 * wider than it), and the page itself when it does, each described by its
 * tag, class, accessible name or first words and the two widths.
 */
export async function sidewaysScrollers(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const doc = document.documentElement;
    if (doc.scrollWidth > doc.clientWidth + 1) found.push(`page ${doc.scrollWidth} > ${doc.clientWidth}`);
    for (const el of Array.from(document.body.querySelectorAll<HTMLElement>('*'))) {
      const style = getComputedStyle(el);
      if (style.overflowX !== 'auto' && style.overflowX !== 'scroll') continue;
      if (el.clientWidth === 0 || el.scrollWidth <= el.clientWidth + 1) continue;
      const name =
        el.getAttribute('aria-label') ??
        el.querySelector('[aria-label]')?.getAttribute('aria-label') ??
        (el.textContent ?? '').trim().slice(0, 30);
      found.push(`${el.tagName.toLowerCase()}.${String(el.className).trim()} "${name}" ${el.scrollWidth} > ${el.clientWidth}`);
    }
    return found;
  });
}

/**
 * The buttons, tabs and fields inside `scope` (the main area by default)
 * that lie past the window's sides or are cut sideways by a box that clips
 * them: they cannot be reached without scrolling sideways, or not at all.
 */
export async function controlsOutOfReach(page: Page, scope = 'main'): Promise<string[]> {
  return page.evaluate((scopeSelector) => {
    const root = document.querySelector(scopeSelector);
    if (!root) return [`no ${scopeSelector}`];
    const found: string[] = [];
    const width = document.documentElement.clientWidth;
    const controls = root.querySelectorAll<HTMLElement>('button, [role="tab"], input, select, textarea, a[href]');
    for (const el of Array.from(controls)) {
      const rect = el.getBoundingClientRect();
      if (rect.width === 0 || rect.height === 0 || getComputedStyle(el).visibility === 'hidden') continue;
      let left = 0;
      let right = width;
      for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
        if (getComputedStyle(p).overflowX === 'visible') continue;
        const box = p.getBoundingClientRect();
        left = Math.max(left, box.left);
        right = Math.min(right, box.right);
      }
      if (rect.left < left - 1 || rect.right > right + 1) {
        const name = el.getAttribute('aria-label') ?? el.getAttribute('placeholder') ?? (el.textContent ?? '').trim().slice(0, 30);
        found.push(`${el.tagName.toLowerCase()} "${name}" spans ${Math.round(rect.left)}-${Math.round(rect.right)}, room ${Math.round(left)}-${Math.round(right)}`);
      }
    }
    return found;
  }, scope);
}

/** Fields inside `scope` whose placeholder is wider than the room the field gives it. */
export async function cutPlaceholders(page: Page, scope = 'main'): Promise<string[]> {
  return page.evaluate((scopeSelector) => {
    const root = document.querySelector(scopeSelector);
    if (!root) return [`no ${scopeSelector}`];
    const canvas = document.createElement('canvas').getContext('2d') as CanvasRenderingContext2D;
    const found: string[] = [];
    for (const input of Array.from(root.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>('input[placeholder], textarea[placeholder]'))) {
      if (input.clientWidth === 0 || input.tagName === 'TEXTAREA') continue;
      const style = getComputedStyle(input, '::placeholder');
      canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const own = getComputedStyle(input);
      const room = input.clientWidth - parseFloat(own.paddingLeft) - parseFloat(own.paddingRight);
      const text = canvas.measureText(input.placeholder).width;
      if (text > room + 0.5) found.push(`"${input.placeholder}" needs ${Math.ceil(text)} px, has ${Math.floor(room)}`);
    }
    return found;
  }, scope);
}

/**
 * Nothing scrolls sideways and every control is in reach; with `placeholders`
 * (a till's widths: a phone's 16 px fields cannot hold every long hint) no
 * placeholder is cut either. Each is read again until it holds (or the poll's
 * time is up): on a loaded machine a screen can fold its columns a frame or
 * two after a resize, as a person sees it settle.
 */
export async function expectFits(page: Page, what: string, placeholders: boolean, scope = 'main'): Promise<void> {
  await expect.poll(() => sidewaysScrollers(page), { message: `${what}: nothing scrolls sideways` }).toEqual([]);
  await expect.poll(() => controlsOutOfReach(page, scope), { message: `${what}: every control in reach` }).toEqual([]);
  if (placeholders) await expect.poll(() => cutPlaceholders(page, scope), { message: `${what}: no placeholder cut` }).toEqual([]);
}

/** Each of these controls takes a click where it is (checked without clicking); answers how many there are. */
export async function expectClickable(locator: Locator): Promise<number> {
  const count = await locator.count();
  for (let i = 0; i < count; i++) await locator.nth(i).click({ trial: true, timeout: 10_000 });
  return count;
}

/**
 * A screenshot kept as a test artefact (test-output/fit-<name>-<width>.png).
 * With `whole` the window grows for the shot to the main area's full height,
 * so the shot shows the whole screen, then returns to `size`.
 */
export async function keepFitShot(page: Page, name: string, size: Size, whole = false): Promise<void> {
  // Notices float over the screen by design; closed so the shots show the screen.
  await page.evaluate(() =>
    document.querySelectorAll<HTMLButtonElement>('button[aria-label="Cerrar aviso"]').forEach((b) => b.click()),
  );
  if (whole) {
    const height = await page.evaluate(() => {
      const main = document.querySelector('main');
      return main ? main.scrollHeight + (window.innerHeight - main.clientHeight) : window.innerHeight;
    });
    await page.setViewportSize({ width: size.width, height: Math.min(Math.max(height, size.height), 6000) });
  }
  await settled(page);
  await keepPageShot(page, `fit-${name}-${size.width}`);
  if (whole) await resize(page, size);
}
