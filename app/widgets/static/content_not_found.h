#pragma once
// An amber box with "No content found", new on every call (where a list came back empty).
class QWidget;

QWidget *contentNotFound(QWidget *parent = nullptr);
