// The login screen's state: the users who may log in (read with the cloud
// status, which fills the join form), the chosen user and the PIN typed,
// the one red box every failure of this screen goes to, and the actions:
// log in, join a store, import a branch package. A user list that cannot be
// loaded opens the join form, since this machine may not belong to a store yet.

import { useCallback, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { useAction } from '../../components/useAction';
import { useLoader } from '../../components/useLoader';
import { DEFAULT_SYNC_URL } from '../../lib/cloudDefaults';
import { getCloudStatus, importBranchPackageData, joinCloudStore, listUsersPublic, loginWithPin } from '../../lib/commands';
import { fileToBase64 } from '../../lib/files';
import { useToast } from '../../lib/toast';
import type { ActiveUser, CloudSyncStatusDto, PublicUserSummary } from '../../lib/types';
import type { CloudJoinFields } from './CloudJoinForm';
import { isMainRegisterTrouble } from './mainRegisterTrouble';

export const MIN_LOGIN_PIN_LENGTH = 4;

const NO_USERS: PublicUserSummary[] = [];

/** Sellers are picked at the till and never log in; inactive accounts neither. */
const loginable = (list: PublicUserSummary[] | null | undefined): PublicUserSummary[] =>
  (list ?? []).filter((u) => u.active && u.role !== 'seller');

export function useLoginScreen(onLoggedIn: (user: ActiveUser) => void) {
  const toast = useToast();
  const [chosenId, setChosenId] = useState<number | null>(null);
  const [pin, setPin] = useState('');
  const [actionError, setActionError] = useState('');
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
  const pinInput = useRef<HTMLInputElement>(null);
  // Every failure of this screen goes to its red box, never to a notice.
  const loginAction = useAction(setActionError);
  // Joining, importing a package and re-pointing the main register: one at a time.
  const storeAction = useAction(setActionError);

  const loadUsers = useCallback(async () => {
    setActionError('');
    setChosenId(null); // a fresh list starts on its first user
    const status = await getCloudStatus().catch(() => null); // no status: the form keeps its defaults
    if (status) {
      setCloud(status);
      setJoin((j) => ({
        ...j,
        cloudUrl: status.cloud_url || j.cloudUrl,
        storeCode: status.store_code ? status.store_code.toUpperCase() : j.storeCode,
        terminalName: status.terminal_name || j.terminalName,
      }));
    }
    try {
      return loginable(await listUsersPublic());
    } catch (e) {
      setCloudOpen(true);
      throw e;
    }
  }, []);
  const loaded = useLoader(loadUsers, NO_USERS);
  const reloadUsers = () => loaded.reload().catch(() => undefined);

  // A list that failed to load shows no users, even those of an earlier load.
  const users = loaded.error ? NO_USERS : loaded.data;
  const error = actionError || loaded.error;
  const selected = users.find((u) => u.id === chosenId) ?? users[0] ?? null;
  const loggingIn = loginAction.busy;
  const canLogin = selected !== null && pin.length >= MIN_LOGIN_PIN_LENGTH && !loggingIn;

  const login = async (e: FormEvent) => {
    e.preventDefault();
    if (!selected || !canLogin) return;
    setActionError('');
    const user = await loginAction.run(() => loginWithPin(selected.id, pin), undefined, (text) => {
      setActionError(text);
      setPin('');
      pinInput.current?.focus();
    });
    if (user) onLoggedIn(user);
  };

  const chooseUser = (id: number) => {
    setChosenId(id);
    setPin('');
    setActionError('');
  };

  const showHelp = (shown: boolean) => {
    setActionError('');
    setHelpShown(shown);
  };

  const joinStore = async () => {
    setActionError('');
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
    await reloadUsers();
  };

  const importPackage = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Reset at once so that choosing the same file again starts a new import.
    e.target.value = '';
    if (!file) return;
    setActionError('');
    const result = await storeAction.run(
      async () => importBranchPackageData(await fileToBase64(file)),
      (r) => r.summary,
    );
    if (result) await reloadUsers();
  };

  const mainRegisterDone = async (notice: string) => {
    setMainFormOpen(false);
    toast.success(notice);
    await reloadUsers();
  };

  return {
    users,
    selected,
    pin,
    setPin,
    pinInput,
    error,
    loggingIn,
    canLogin,
    login,
    chooseUser,
    helpShown,
    showHelp,
    join,
    setJoin,
    cloudOpen,
    setCloudOpen,
    /** "Nube" is marked while its form is open or this machine syncs. */
    cloudMarked: cloudOpen || (cloud?.enabled ?? false),
    mainFormOpen,
    setMainFormOpen,
    // A till that cannot reach its main register, or whose key it refuses,
    // may be re-pointed from here: nobody can log in on it anyway.
    offerMainRegister: mainFormOpen || isMainRegisterTrouble(error),
    storeAction,
    joinStore,
    importPackage,
    mainRegisterDone,
  };
}

export type LoginScreenState = ReturnType<typeof useLoginScreen>;
