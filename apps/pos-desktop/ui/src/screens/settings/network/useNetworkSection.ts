// State and commands of the network section. The status is read when the
// section opens (a failure is the core's text as an error notice, and the
// section keeps saying it loads); every command runs through one action
// runner. Each status the core gives (read, saved, service switched) is
// shown and copied into the form, with its ports as typed texts.

import { useReducer } from 'react';
import { useAction } from '../../../components/useAction';
import { useLoader } from '../../../components/useLoader';
import { controlLocalServer, getNetworkStatus, saveNetworkConfig, testLanConnection } from '../../../lib/commands';
import { useToast } from '../../../lib/toast';
import type { LocalNetworkConfig, NetworkStatusDto } from '../../../lib/types';
import { DEFAULT_LAN_PORT, SERVICE_DONE, openRegistersText, portFromText, type ServiceAction } from './networkRules';

export interface NetworkForm {
  /** The status this form was copied from. */
  base: NetworkStatusDto;
  config: LocalNetworkConfig;
  listenPortText: string;
  serverPortText: string;
}

type FormAction =
  | { type: 'status'; status: NetworkStatusDto }
  | { type: 'patch'; patch: Partial<LocalNetworkConfig> }
  | { type: 'ports'; patch: Partial<Pick<NetworkForm, 'listenPortText' | 'serverPortText'>> };

function formReducer(form: NetworkForm | null, action: FormAction): NetworkForm | null {
  if (action.type === 'status') {
    const config = action.status.config;
    return { base: action.status, config: { ...config }, listenPortText: String(config.listen_port), serverPortText: String(config.server_port) };
  }
  if (!form) return form;
  if (action.type === 'patch') return { ...form, config: { ...form.config, ...action.patch } };
  return { ...form, ...action.patch };
}

export function useNetworkSection() {
  const toast = useToast();
  const { busy, run } = useAction();
  const loaded = useLoader(getNetworkStatus, null, [], toast.error);
  const status = loaded.data;
  const [form, dispatch] = useReducer(formReducer, null);

  // A new status is copied into the form in the same render that shows it
  // (React re-renders at once, before anything is drawn).
  if (status && form?.base !== status) dispatch({ type: 'status', status });

  // The config as it would be saved: the form with its typed ports read.
  const edited: LocalNetworkConfig | null = form && {
    ...form.config,
    listen_port: portFromText(form.listenPortText),
    server_port: portFromText(form.serverPortText),
  };

  // Runs a command that answers with the network status.
  const withStatus = (call: () => Promise<NetworkStatusDto>, notice: string) =>
    void run(async () => loaded.setData(await call()), notice);

  const save = () => {
    if (edited) withStatus(() => saveNetworkConfig(edited), 'Configuración de red guardada');
  };

  const testMain = () => {
    if (!edited) return;
    void run(
      () => testLanConnection(edited.server_host, edited.server_port || DEFAULT_LAN_PORT, edited.pairing_key),
      (h) => `Conexión correcta: ${h.store_name} · ${openRegistersText(h.open_registers_count)}`,
    );
  };

  return {
    busy,
    status,
    form,
    patch: (patch: Partial<LocalNetworkConfig>) => dispatch({ type: 'patch', patch }),
    setListenPortText: (text: string) => dispatch({ type: 'ports', patch: { listenPortText: text } }),
    setServerPortText: (text: string) => dispatch({ type: 'ports', patch: { serverPortText: text } }),
    save,
    testMain,
    control: (action: ServiceAction) => withStatus(() => controlLocalServer(action), SERVICE_DONE[action]),
  };
}

export type NetworkSectionState = ReturnType<typeof useNetworkSection>;
