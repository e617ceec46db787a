#pragma once
// Which outside-account provider the sign-in uses: the registered IIdentityProvider plug-in,
// else this desktop's own (LinuxIdentityProvider).
#include <memory>

class IIdentityProvider;

namespace SocialSignInService {
std::shared_ptr<IIdentityProvider> provider();
} // namespace SocialSignInService
