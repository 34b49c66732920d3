#pragma once

class QValueAxis;

namespace sharpline {

// Fits a figure axis to the figures between `low` and `high`: a little room above and below
// (never a range too thin to label, even when every figure is the same), never below zero since
// neither figure is ever negative, and at most `maxLabels` labels, on round numbers (1, 2 or 5
// times a power of ten apart), with as many decimals as the step needs.
void fitFigureAxis(QValueAxis& axis, double low, double high, int maxLabels);

}  // namespace sharpline
