// The counter's payment panel wired to its state: the totals, the direct
// lines or the Cashea calculator, the change section, the message line, the
// seller and the charge button.

import { ChangeSection, showsChange } from './ChangeSection';
import { CasheaCalculator } from './CasheaCalculator';
import { DirectPayments } from './DirectPayments';
import { PaymentPanel } from './PaymentPanel';
import type { Counter } from './useCounter';

export function CounterPayments({ counter }: { counter: Counter }) {
  const { state, edit, dispatch, settings, figures, priced } = counter;
  const rate = settings.bcv_rate;
  const body =
    state.mode === 'direct' ? (
      <DirectPayments
        lines={state.directLines}
        cartEmpty={figures.cartEmpty}
        binanceEnabled={settings.enable_binance}
        onToggle={counter.toggleMethod}
        onLineChange={(index, patch) => dispatch({ type: 'patchLine', index, patch })}
        onRemoveLine={(index) => dispatch({ type: 'removeLine', index })}
      />
    ) : (
      <CasheaCalculator
        level={state.level}
        installments={state.installments}
        initialOverride={state.initialOverride}
        initialMethod={state.initialMethod}
        initialReference={state.initialReference}
        orderNumber={state.casheaOrder}
        bcvRate={rate}
        figures={figures.cashea}
        onLevel={(level) => dispatch({ type: 'chooseLevel', level })}
        onInstallments={(installments) => edit({ installments })}
        onInitialTyped={(initialOverride) => edit({ initialOverride })}
        onInitialReset={() => edit({ initialOverride: null })}
        onInitialMethod={(initialMethod) => edit({ initialMethod })}
        onInitialReference={(initialReference) => edit({ initialReference })}
        onOrderNumber={(casheaOrder) => edit({ casheaOrder })}
      />
    );
  return (
    <PaymentPanel
      preview={priced.preview}
      dualPrices={settings.enable_dual_price}
      bcvRate={rate}
      list1Subtotal={figures.sub1}
      list2Subtotal={figures.sub2}
      mode={state.mode}
      onMode={counter.chooseMode}
      payments={body}
      change={
        showsChange(priced.preview) ? (
          <ChangeSection
            preview={priced.preview}
            bcvRate={rate}
            changeNotes={state.changeNotes}
            bsMethod={state.bsMethod}
            onChangeNotes={(changeNotes) => edit({ changeNotes })}
            onBsMethod={(bsMethod) => edit({ bsMethod })}
          />
        ) : null
      }
      messageLine={counter.messageLine}
      messageIsPrompt={counter.needsPayment}
      sellers={counter.sellers}
      sellerId={state.sellerId}
      onSeller={(sellerId) => edit({ sellerId })}
      canCharge={counter.canCharge}
      busy={counter.busy}
      onCharge={counter.charge}
    />
  );
}
