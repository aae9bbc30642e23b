/*
 * Carries twenty encoder tuning values (eighteen integers and two floats) as plain fields behind
 * paired getters and setters. Nothing is checked or converted on the way in or out, and a freshly
 * built object holds zero in every field.
 */
#pragma once

// Video encoder tuning, in the numbering of EncoderGlobal. A plain value; the
// encoder maps each field onto the codec's own options when it opens.
class VideoCodecSettings
{
public:
    int coderType() const { return m_coderType; }
    void setCoderType(int v) { m_coderType = v; }
    int flags() const { return m_flags; }
    void setFlags(int v) { m_flags = v; }
    int flags2() const { return m_flags2; }
    void setFlags2(int v) { m_flags2 = v; }
    // Several accessor names are longer than the fields they reach: m_meCmp, m_subq, m_keyintMin
    // and the like hold the value that the accessor's name spells out.
    int motionEstimationComparison() const { return m_meCmp; }
    void setMotionEstimationComparison(int v) { m_meCmp = v; }
    int partitions() const { return m_partitions; }
    void setPartitions(int v) { m_partitions = v; }
    int motionEstimationMethod() const { return m_meMethod; }
    void setMotionEstimationMethod(int v) { m_meMethod = v; }
    int subpixelMotionEstimationQuality() const { return m_subq; }
    void setSubpixelMotionEstimationQuality(int v) { m_subq = v; }
    int motionEstimationRange() const { return m_meRange; }
    void setMotionEstimationRange(int v) { m_meRange = v; }
    int gopSize() const { return m_gopSize; }
    void setGopSize(int v) { m_gopSize = v; }
    int minimumKeyframeInterval() const { return m_keyintMin; }
    void setMinimumKeyframeInterval(int v) { m_keyintMin = v; }
    int sceneChangeThreshold() const { return m_sceneCut; }
    void setSceneChangeThreshold(int v) { m_sceneCut = v; }
    // The two quantizer factors are the only floating-point fields; every other setter takes an
    // int.
    float iQuantFactor() const { return m_iQuantFactor; }
    void setIQuantFactor(float v) { m_iQuantFactor = v; }
    int bFrameStrategy() const { return m_bFrameStrategy; }
    void setBFrameStrategy(int v) { m_bFrameStrategy = v; }
    float quantizerCurveCompressionFactor() const { return m_qcomp; }
    void setQuantizerCurveCompressionFactor(float v) { m_qcomp = v; }
    int minimumQuantizer() const { return m_qmin; }
    void setMinimumQuantizer(int v) { m_qmin = v; }
    int maximumQuantizer() const { return m_qmax; }
    void setMaximumQuantizer(int v) { m_qmax = v; }
    int maximumQuantizerDifference() const { return m_maxQDiff; }
    void setMaximumQuantizerDifference(int v) { m_maxQDiff = v; }
    int directMvPredictionMode() const { return m_directMode; }
    void setDirectMvPredictionMode(int v) { m_directMode = v; }
    int constantQuantizerMode() const { return m_cqpMode; }
    void setConstantQuantizerMode(int v) { m_cqpMode = v; }
    int pFramePredictionAnalysisMethod() const { return m_pPredAnalysis; }
    void setPFramePredictionAnalysisMethod(int v) { m_pPredAnalysis = v; }

private:
    // Every field starts at zero, including the quantizer bounds and the group-of-pictures size.
    // Whatever zero means for an option is decided by the encoder that reads these values.
    int m_coderType = 0;
    int m_flags = 0;
    int m_flags2 = 0;
    int m_meCmp = 0;
    int m_partitions = 0;
    int m_meMethod = 0;
    int m_subq = 0;
    int m_meRange = 0;
    int m_gopSize = 0;
    int m_keyintMin = 0;
    int m_sceneCut = 0;
    float m_iQuantFactor = 0.0f;
    int m_bFrameStrategy = 0;
    float m_qcomp = 0.0f;
    int m_qmin = 0;
    int m_qmax = 0;
    int m_maxQDiff = 0;
    int m_directMode = 0;
    int m_cqpMode = 0;
    int m_pPredAnalysis = 0;
};
