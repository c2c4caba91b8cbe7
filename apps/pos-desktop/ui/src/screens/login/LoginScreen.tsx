// What the page shows while nobody is logged in: pick a name, type the PIN
// (keypad or keyboard) and enter. Before anybody can log in, the same screen
// joins this machine to a store that syncs through a sync server, or imports
// the encrypted package that creates a branch. The core decides where the
// user list and the login are answered; the screen is the same everywhere.

import { useRef } from 'react';
import { BrandLogo } from '../../components/BrandLogo';
import type { ActiveUser } from '../../lib/types';
import { CloudJoinForm } from './CloudJoinForm';
import { MainRegisterForm } from './MainRegisterForm';
import { PinLoginForm } from './PinLoginForm';
import { useLoginScreen } from './useLoginScreen';
import { UserList } from './UserList';

export { MIN_LOGIN_PIN_LENGTH } from './useLoginScreen';

interface LoginScreenProps {
  onLoggedIn: (user: ActiveUser) => void;
}

export function LoginScreen({ onLoggedIn }: LoginScreenProps) {
  const state = useLoginScreen(onLoggedIn);
  const { storeAction, mainFormOpen, setMainFormOpen, cloudOpen, setCloudOpen } = state;
  const busy = storeAction.busy;
  const packageInput = useRef<HTMLInputElement>(null);

  return (
    <div className="login-screen">
      <div className="login-column">
        <BrandLogo className="login-logo" />

        <div className="login-links">
          <button
            type="button"
            className={`text-button ${state.cloudMarked ? 'text-button-marked' : ''}`}
            title="Conectar Caja Secundaria o Teléfono a la Nube"
            onClick={() => setCloudOpen((open) => !open)}
          >
            Nube
          </button>
          <button
            type="button"
            className="text-button"
            title="Importar paquete cifrado .cbxsync de Alta de Sucursal"
            disabled={busy}
            onClick={() => packageInput.current?.click()}
          >
            .cbxsync
          </button>
          <input
            ref={packageInput}
            type="file"
            accept=".cbxsync,*/*"
            className="visually-hidden"
            tabIndex={-1}
            aria-hidden="true"
            onChange={(e) => void state.importPackage(e)}
          />
        </div>

        {state.offerMainRegister && (
          <button
            type="button"
            className={`text-button ${mainFormOpen ? 'text-button-marked' : ''}`}
            onClick={() => setMainFormOpen((open) => !open)}
          >
            Configurar conexión con la Caja Principal
          </button>
        )}
        {mainFormOpen && (
          <MainRegisterForm busy={busy} run={storeAction.run} onDone={(notice) => void state.mainRegisterDone(notice)} />
        )}

        {cloudOpen && (
          <CloudJoinForm
            fields={state.join}
            busy={busy}
            onChange={state.setJoin}
            onSubmit={() => void state.joinStore()}
            onCancel={() => setCloudOpen(false)}
          />
        )}

        <UserList users={state.users} selectedId={state.selected?.id ?? null} onChoose={state.chooseUser} />
        <PinLoginForm state={state} />
      </div>
    </div>
  );
}
