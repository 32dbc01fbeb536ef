// Headers shared by nearly every translation unit; compiled once.
#pragma once
#ifdef __cplusplus
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <memory>
#include <vector>
#include <string>
#include <functional>
#endif
