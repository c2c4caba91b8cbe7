// The on-screen keypad of the login: digits append while the PIN is shorter
// than 8 characters, "Limpiar" empties it and "←" removes the last one.

export const KEYPAD_MAX_LENGTH = 8;

interface PinKeypadProps {
  pin: string;
  onChange: (pin: string) => void;
  disabled?: boolean;
}

const DIGITS = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

export function PinKeypad({ pin, onChange, disabled = false }: PinKeypadProps) {
  const press = (digit: string) => {
    if (pin.length < KEYPAD_MAX_LENGTH) onChange(pin + digit);
  };
  return (
    <div className="keypad" role="group" aria-label="Teclado numérico">
      {DIGITS.map((d) => (
        <button key={d} type="button" className="keypad-key mono" disabled={disabled} onClick={() => press(d)}>
          {d}
        </button>
      ))}
      <button type="button" className="keypad-key keypad-small" disabled={disabled} onClick={() => onChange('')}>
        Limpiar
      </button>
      <button type="button" className="keypad-key mono" disabled={disabled} onClick={() => press('0')}>
        0
      </button>
      <button
        type="button"
        className="keypad-key"
        aria-label="Borrar último dígito"
        disabled={disabled}
        onClick={() => onChange(pin.slice(0, -1))}
      >
        ←
      </button>
    </div>
  );
}
