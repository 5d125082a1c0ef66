// The page the large browser shows when no home page is set.
#ifndef AMBERTIDE_APP_WELCOME_PAGE_H_
#define AMBERTIDE_APP_WELCOME_PAGE_H_

#include <QString>

namespace ambertide {

QString WelcomePageHtml();

}  // namespace ambertide

#endif  // AMBERTIDE_APP_WELCOME_PAGE_H_
