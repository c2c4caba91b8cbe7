// The role of this machine with what that role needs: the port a main
// register listens on, or the address and port of the main register a
// secondary one uses; the terminal's name and the network key for all.

import { TextField } from '../../../components/TextField';
import type { NetworkMode } from '../../../lib/types';
import { NETWORK_MODES, NETWORK_MODE_LABELS } from './networkRules';
import type { NetworkForm, NetworkSectionState } from './useNetworkSection';

interface NetworkFormFieldsProps {
  form: NetworkForm;
  network: Pick<NetworkSectionState, 'patch' | 'setListenPortText' | 'setServerPortText'>;
}

export function NetworkFormFields({ form, network }: NetworkFormFieldsProps) {
  const { config } = form;
  const { patch } = network;
  return (
    <div className="form-grid">
      <label className="field">
        <span>Rol de este equipo</span>
        <select value={config.mode} onChange={(e) => patch({ mode: e.target.value as NetworkMode })}>
          {NETWORK_MODES.map((m) => (
            <option key={m} value={m}>
              {NETWORK_MODE_LABELS[m]}
            </option>
          ))}
        </select>
      </label>
      <TextField
        label="Nombre de esta Terminal"
        placeholder="Caja #1"
        value={config.terminal_name}
        onText={(terminal_name) => patch({ terminal_name })}
      />
      {config.mode === 'server_host' && (
        <TextField
          label="Puerto de la Caja Principal"
          mono
          inputMode="numeric"
          placeholder="17890"
          value={form.listenPortText}
          onText={network.setListenPortText}
        />
      )}
      {config.mode === 'client_terminal' && (
        <>
          <TextField
            label="IP de la Caja Principal"
            mono
            placeholder="192.168.1.10"
            value={config.server_host}
            onText={(server_host) => patch({ server_host })}
          />
          <TextField
            label="Puerto de la Caja Principal"
            mono
            inputMode="numeric"
            placeholder="17890"
            value={form.serverPortText}
            onText={network.setServerPortText}
          />
        </>
      )}
      <TextField
        label="Clave de Red (Token de Tienda)"
        mono
        placeholder="Vacía: se genera una nueva"
        value={config.pairing_key}
        onText={(pairing_key) => patch({ pairing_key })}
      />
      {config.mode === 'server_host' && (
        <label className="field field-check">
          <input
            type="checkbox"
            checked={config.auto_start_server}
            onChange={(e) => patch({ auto_start_server: e.target.checked })}
          />
          <span>Iniciar el servicio al entrar al equipo</span>
        </label>
      )}
    </div>
  );
}
