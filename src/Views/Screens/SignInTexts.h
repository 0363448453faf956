#pragma once

#include "Account/SavedSessionIssue.h"
#include "Config/BackendDeployment.h"

#include <QString>

namespace quorvik::SignInTexts {

// Under the sign-in button: where the session ends up.
QString sessionStorageNote();

// The saved-session problem shown above "Try Again": the keyring's status for a failed
// read, or the refusal to unlock it.
QString keychainIssueMessage(const SavedSessionIssue& issue);

// The signed-out page's first footer line, the free allowance in the current locale's
// digit grouping: "Free plan: 2,000 words a month — no card required."
// Against the local backend: that it has no plan to speak of.
QString freePlanLine(BackendDeployment deployment = BackendDeployment::hosted);
// Its second line: how long recordings are kept, or that the local backend keeps none.
QString retentionLine(BackendDeployment deployment = BackendDeployment::hosted);

} // namespace quorvik::SignInTexts
