#include "UIView.h"

#include "OWApplication.h"

UIView::~UIView() { OWApplication::sharedApplication()->viewWillGo(this); }
