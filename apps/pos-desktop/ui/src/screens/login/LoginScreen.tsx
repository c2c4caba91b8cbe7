// What the page shows while nobody is logged in: pick a name, type the PIN
// (keypad or keyboard) and enter. Before anybody can log in, the same screen
// joins this machine to a store that syncs through a sync server, or imports
// the encrypted package that creates a branch. The core decides where the
// user list and the login are answered; the screen is the same everywhere.

import { useCallback, useEffect, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { BrandLogo } from '../../components/BrandLogo';
import { useAction } from '../../components/useAction';
import { DEFAULT_SYNC_URL } from '../../lib/cloudDefaults';
import {
  errorText,
  getCloudStatus,
  importBranchPackageData,
  joinCloudStore,
  listUsersPublic,
  loginWithPin,
} from '../../lib/commands';
import { fileToBase64 } from '../../lib/files';
import { roleLabel } from '../../lib/roles';
import { useToast } from '../../lib/toast';
import type { ActiveUser, CloudSyncStatusDto, PublicUserSummary } from '../../lib/types';
import { CloudJoinForm, type CloudJoinFields } from './CloudJoinForm';
import { isMainRegisterTrouble } from './mainRegisterTrouble';
import { MainRegisterForm } from './MainRegisterForm';
import { PinKeypad } from './PinKeypad';

export const MIN_LOGIN_PIN_LENGTH = 4;

interface LoginScreenProps {
  onLoggedIn: (user: ActiveUser) => void;
}

export function LoginScreen({ onLoggedIn }: LoginScreenProps) {
  const toast = useToast();
  const [users, setUsers] = useState<PublicUserSummary[]>([]);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [cloud, setCloud] = useState<CloudSyncStatusDto | null>(null);
  const [cloudOpen, setCloudOpen] = useState(false);
  const [join, setJoin] = useState<CloudJoinFields>({
    cloudUrl: DEFAULT_SYNC_URL,
    storeCode: '',
    syncToken: '',
    terminalName: 'Caja #2',
  });
  const [helpShown, setHelpShown] = useState(false);
  const [mainFormOpen, setMainFormOpen] = useState(false);
  const packageInput = useRef<HTMLInputElement>(null);
  const pinInput = useRef<HTMLInputElement>(null);
  // Every failure of this screen goes to its red box, never to a notice.
  const loginAction = useAction(setError);
  const loggingIn = loginAction.busy;
  // Joining, importing a package and re-pointing the main register: one at a time.
  const storeAction = useAction(setError);
  const busy = storeAction.busy;

  const load = useCallback(async () => {
    setError('');
    try {
      const status = await getCloudStatus();
      if (status) {
        setCloud(status);
        setJoin((j) => ({
          ...j,
          cloudUrl: status.cloud_url || j.cloudUrl,
          storeCode: status.store_code ? status.store_code.toUpperCase() : j.storeCode,
          terminalName: status.terminal_name || j.terminalName,
        }));
      }
    } catch {
      // no status: the form keeps its defaults
    }
    try {
      const list = await listUsersPublic();
      const loginable = (list ?? []).filter((u) => u.active && u.role !== 'seller');
      setUsers(loginable);
      setSelectedId(loginable.length > 0 ? loginable[0].id : null);
    } catch (e) {
      setUsers([]);
      setSelectedId(null);
      setError(errorText(e));
      setCloudOpen(true);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const selected = users.find((u) => u.id === selectedId) ?? null;
  const canLogin = selected !== null && pin.length >= MIN_LOGIN_PIN_LENGTH && !loggingIn;

  const login = async (e: FormEvent) => {
    e.preventDefault();
    if (!selected || !canLogin) return;
    setError('');
    const user = await loginAction.run(() => loginWithPin(selected.id, pin), undefined, (text) => {
      setError(text);
      setPin('');
      pinInput.current?.focus();
    });
    if (user) onLoggedIn(user);
  };

  const chooseUser = (id: number) => {
    setSelectedId(id);
    setPin('');
    setError('');
  };

  const joinStore = async () => {
    setError('');
    const status = await storeAction.run(
      () =>
        joinCloudStore({
          cloud_url: join.cloudUrl,
          store_code: join.storeCode,
          sync_token: join.syncToken,
          terminal_name: join.terminalName,
        }),
      `Tienda "${join.storeCode.toUpperCase()}" vinculada en la Nube`,
    );
    if (!status) return;
    setCloud(status);
    setCloudOpen(false);
    await load();
  };

  const importPackage = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Reset at once so that choosing the same file again starts a new import.
    e.target.value = '';
    if (!file) return;
    setError('');
    const result = await storeAction.run(
      async () => importBranchPackageData(await fileToBase64(file)),
      (r) => r.summary,
    );
    if (result) await load();
  };

  const cloudMarked = cloudOpen || (cloud?.enabled ?? false);
  // A till that cannot reach its main register, or whose key it refuses,
  // may be re-pointed from here: nobody can log in on it anyway.
  const offerMainRegister = mainFormOpen || isMainRegisterTrouble(error);

  const mainRegisterDone = async (notice: string) => {
    setMainFormOpen(false);
    toast.success(notice);
    await load();
  };

  return (
    <div className="login-screen">
      <div className="login-column">
        <BrandLogo className="login-logo" />

        <div className="login-links">
          <button
            type="button"
            className={`text-button ${cloudMarked ? 'text-button-marked' : ''}`}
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
            onChange={(e) => void importPackage(e)}
          />
        </div>

        {offerMainRegister && (
          <button
            type="button"
            className={`text-button ${mainFormOpen ? 'text-button-marked' : ''}`}
            onClick={() => setMainFormOpen((open) => !open)}
          >
            Configurar conexión con la Caja Principal
          </button>
        )}
        {mainFormOpen && (
          <MainRegisterForm busy={busy} run={storeAction.run} onDone={(notice) => void mainRegisterDone(notice)} />
        )}

        {cloudOpen && (
          <CloudJoinForm
            fields={join}
            busy={busy}
            onChange={setJoin}
            onSubmit={() => void joinStore()}
            onCancel={() => setCloudOpen(false)}
          />
        )}

        <div className="user-list" role="listbox" aria-label="Usuarios">
          {users.length === 0 && (
            <p className="muted">No se cargaron usuarios. Verifique su conexión de red o use Modo Local.</p>
          )}
          {users.map((u) => {
            const isSelected = u.id === selectedId;
            return (
              <button
                key={u.id}
                type="button"
                role="option"
                aria-selected={isSelected}
                title={u.full_name}
                className={`user-row ${isSelected ? 'selected' : ''}`}
                onClick={() => chooseUser(u.id)}
              >
                <span className="user-name">{u.role === 'owner' ? 'Administrador' : u.full_name}</span>
                {u.role !== 'owner' && <span className="user-role">{roleLabel(u.role)}</span>}
              </button>
            );
          })}
        </div>

        {helpShown ? (
          <div className="card login-help">
            <h2>¿Olvidaste tu PIN de empleado?</h2>
            <p>
              Por seguridad, solicita al <strong>Administrador</strong> que restablezca o cambie tu PIN desde el
              módulo <strong>Personal</strong>. Si eres el Administrador, selecciona primero{' '}
              <strong>Administrador</strong> arriba.
            </p>
            <button
              type="button"
              className="btn btn-light btn-block"
              onClick={() => {
                setError('');
                setHelpShown(false);
              }}
            >
              Volver al ingreso
            </button>
          </div>
        ) : (
          <form className="login-form" onSubmit={(e) => void login(e)}>
            {selected?.must_change_pin && (
              <p className="hint">
                Primer ingreso: PIN inicial del Administrador <strong className="mono">6318</strong>.
              </p>
            )}
            <input
              ref={pinInput}
              className="pin-input mono"
              type="password"
              autoFocus
              autoComplete="off"
              placeholder="Ingrese PIN"
              aria-label="PIN"
              value={pin}
              onChange={(e) => setPin(e.target.value)}
            />
            <PinKeypad pin={pin} onChange={setPin} disabled={loggingIn} />
            {error && (
              <div className="error-box" role="alert">
                {error}
              </div>
            )}
            <button type="submit" className="btn btn-primary btn-block btn-large" disabled={!canLogin}>
              {loggingIn ? 'Verificando...' : 'Entrar a CARBUNEX'}
            </button>
            {selected && selected.role !== 'owner' && (
              <button
                type="button"
                className="text-button forgot-link"
                onClick={() => {
                  setError('');
                  setHelpShown(true);
                }}
              >
                ¿Olvidaste tu PIN?
              </button>
            )}
          </form>
        )}
      </div>
    </div>
  );
}
