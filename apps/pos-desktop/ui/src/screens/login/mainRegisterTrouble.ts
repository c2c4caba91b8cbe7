// Whether a login failure means this till cannot reach its main register,
// or the main register refuses the till's key: the two cases in which the
// login screen offers to re-point the till (the core allows it then
// without a login). Pure.

const MAIN_REGISTER_TROUBLE = [
  'No se pudo conectar con la Caja Principal',
  'Clave de Red (Token de Tienda) incorrecta en la Caja Principal.',
  'Dirección de Caja Principal inválida',
  'No se encontró dirección:',
  'Respuesta HTTP inválida del servidor de caja.',
];

export function isMainRegisterTrouble(message: string): boolean {
  return MAIN_REGISTER_TROUBLE.some((text) => message.includes(text));
}
