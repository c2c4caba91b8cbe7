// Upper bounds on the money a person types: a payment line, the change a
// cashier asks for, a layaway payment. They sit far above what any shop
// handles (a bolivar amount is large, so the bound is in the amount's own
// currency), and they keep every total computed from such amounts finite:
// a sum, a conversion at the BCV rate or a rounding to cents of amounts this
// size never overflows a double. Constant data; any thread.
#pragma once

namespace carbunex {

// The largest amount accepted in any one field, in that field's currency.
inline constexpr double kMaxTypedAmount = 1e12;

// True when `amount` lies above the bound (an infinity too). Zero, negative
// and NaN amounts are left to each rule's own check.
constexpr bool exceeds_amount_limit(double amount) { return amount > kMaxTypedAmount; }

// The largest BCV rate (bolivars per dollar) the store keeps. The bolivar has
// lost many zeros over the years, so the bound is generous; what it rules out
// is a rate that turns the next sale's bolivar total into an infinity.
inline constexpr double kMaxBcvRate = 1e12;

}  // namespace carbunex
