import { describe, expect, it } from 'vitest';
import { isMainRegisterTrouble } from './mainRegisterTrouble';

describe('isMainRegisterTrouble', () => {
  it.each([
    [
      'No se pudo conectar con la Caja Principal en 10.0.0.9:17890. Verifique que el servicio esté activo y en la misma red Wi-Fi/cable.',
      true,
    ],
    ['Clave de Red (Token de Tienda) incorrecta en la Caja Principal.', true],
    ['Dirección de Caja Principal inválida: caja:1:17890', true],
    ['Respuesta HTTP inválida del servidor de caja.', true],
    ['PIN incorrecto.', false],
    ['Este usuario está desactivado.', false],
    ['', false],
  ])('%s → %s', (message, expected) => {
    expect(isMainRegisterTrouble(message)).toBe(expected);
  });
});
