#pragma once
// The built-in database account every copy of the program carries: the
// login window connects with it first, and the password box's code logs in
// with it. The database's own repair (public.login_repair) sets the same
// password back, so the two must stay equal.

namespace shell {

inline constexpr char kBuiltInLogin[] = "sys";
inline constexpr char kBuiltInPassword[] = "wadrelu";

} // namespace shell
