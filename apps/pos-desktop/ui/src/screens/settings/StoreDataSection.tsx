// "Datos de la Tienda y Reglas de Cobro": one form over the editable copy of
// the settings, with the ticket printer. Saving sends the whole record, also
// the fields this form does not show.

import type { FormEvent } from 'react';
import { MoneyInput } from '../../components/MoneyInput';
import { Switch } from '../../components/Switch';
import type { PrinterInfoDto, StoreSettingsDto } from '../../lib/types';

interface StoreDataSectionProps {
  form: StoreSettingsDto;
  igtfPercent: number;
  printers: PrinterInfoDto[];
  onChange: (patch: Partial<StoreSettingsDto>) => void;
  onSave: () => void;
  onViewTestPdf: () => void;
  onTestPrinter: () => void;
}

export function StoreDataSection({
  form,
  igtfPercent,
  printers,
  onChange,
  onSave,
  onViewTestPdf,
  onTestPrinter,
}: StoreDataSectionProps) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    onSave();
  };
  return (
    <section className="settings-section" aria-labelledby="settings-store-title">
      <h2 id="settings-store-title">Datos de la Tienda y Reglas de Cobro</h2>
      <form className="settings-form" onSubmit={submit}>
        <div className="form-grid">
          <label className="field">
            <span>Nombre de la Tienda</span>
            <input value={form.store_name} onChange={(e) => onChange({ store_name: e.target.value })} />
          </label>
          <label className="field">
            <span>RIF</span>
            <input value={form.rif} onChange={(e) => onChange({ rif: e.target.value })} />
          </label>
          <label className="field">
            <span>Teléfono / WhatsApp</span>
            <input value={form.phone} onChange={(e) => onChange({ phone: e.target.value })} />
          </label>
          <label className="field">
            <span>Tasa BCV del Día (Bs./USD)</span>
            {/* The same reader as the rate dialog and every amount field. */}
            <MoneyInput value={form.bcv_rate} onValueChange={(bcv_rate) => onChange({ bcv_rate })} />
          </label>
          <label className="field field-wide">
            <span>Dirección (Sale en el ticket)</span>
            <input value={form.address} onChange={(e) => onChange({ address: e.target.value })} />
          </label>
        </div>

        <div className="switch-list">
          <Switch
            label="Doble Tarifa (Lista BCV vs. 100% Divisas)"
            note="Desactive para supermercados o tiendas de tarifa única BCV."
            checked={form.enable_dual_price}
            onChange={(v) => onChange({ enable_dual_price: v })}
          />
          <Switch
            label="Aceptar Cashea en Tienda"
            note="Registra cuota inicial + cuentas por cobrar."
            checked={form.enable_cashea}
            onChange={(v) => onChange({ enable_cashea: v })}
          />
          <Switch
            label="Aceptar Binance Pay (USDT)"
            note="Habilita cobros digitales en USDT."
            checked={form.enable_binance}
            onChange={(v) => onChange({ enable_binance: v })}
          />
          <Switch
            label={`Calcular IGTF (${igtfPercent}%)`}
            note="Impuesto legal (3%) solo sobre pagos recibidos en divisas ($ o USDT). Active únicamente si el SENIAT lo designó Contribuyente Especial; los cobros en Bolívares no pagan IGTF."
            checked={form.enable_igtf}
            onChange={(v) => onChange({ enable_igtf: v })}
          />
          <Switch
            label="Mostrar comprobante no fiscal automáticamente al cobrar (Opcional)"
            note="Desactivado por defecto: solo registra la venta sin mostrar ni imprimir recibos. Si un cliente pide factura o comprobante, siempre podrá imprimirlo manualmente con un clic."
            checked={form.auto_show_receipt}
            onChange={(v) => onChange({ auto_show_receipt: v })}
          />
        </div>

        <div className="form-grid">
          <div className="field field-wide">
            <label htmlFor="settings-printer">Impresora Térmica (Windows o Red Wi-Fi tcp://IP:9100)</label>
            <div className="input-with-buttons printer-field-row">
              <input
                id="settings-printer"
                className="mono"
                list="settings-printer-names"
                placeholder="Seleccione o escriba tcp://192.168.1.200:9100"
                value={form.printer_name}
                onChange={(e) => onChange({ printer_name: e.target.value })}
              />
              <button type="button" className="btn btn-light" onClick={onViewTestPdf}>
                Ver PDF
              </button>
              <button
                type="button"
                className="btn btn-dark"
                disabled={form.printer_name.trim() === ''}
                onClick={onTestPrinter}
              >
                Probar
              </button>
            </div>
            <datalist id="settings-printer-names">
              {printers.map((p) => (
                <option key={p.name} value={p.name} />
              ))}
            </datalist>
          </div>
          <label className="field">
            <span>Ancho de Papel</span>
            <select
              value={String(form.paper_width_mm)}
              onChange={(e) => onChange({ paper_width_mm: Number(e.target.value) })}
            >
              <option value="80">80 mm (Estándar)</option>
              <option value="58">58 mm (Portátil)</option>
            </select>
          </label>
        </div>

        <div className="button-row">
          <button type="submit" className="btn btn-primary">
            Guardar Cambios
          </button>
        </div>
      </form>
    </section>
  );
}
