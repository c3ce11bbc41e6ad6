<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AdvancedFirmwareDialog</name>
    <message>
        <source>高级固件更新工具</source>
        <translation>Advanced Firmware Update Tool</translation>
    </message>
    <message>
        <source>设备状态</source>
        <translation>Device Status</translation>
    </message>
    <message>
        <source>设备连接状态: 检查中...</source>
        <translation>Device connection: checking...</translation>
    </message>
    <message>
        <source>固件文件</source>
        <translation>Firmware File</translation>
    </message>
    <message>
        <source>选择固件文件 (.bin)</source>
        <translation>Choose a firmware file (.bin)</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>自动下载最新固件</source>
        <translation>Download Latest Firmware</translation>
    </message>
    <message>
        <source>设备操作</source>
        <translation>Device Operations</translation>
    </message>
    <message>
        <source>进入Bootloader模式</source>
        <translation>Enter Bootloader Mode</translation>
    </message>
    <message>
        <source>Bootloader RX模式</source>
        <translation>Bootloader RX Mode</translation>
    </message>
    <message>
        <source>开始烧录</source>
        <translation>Start Flashing</translation>
    </message>
    <message>
        <source>停止烧录</source>
        <translation>Stop Flashing</translation>
    </message>
    <message>
        <source>烧录进度</source>
        <translation>Flash Progress</translation>
    </message>
    <message>
        <source>准备就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>操作日志</source>
        <translation>Operation Log</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>Bootloader设备断开</source>
        <translation>Bootloader device disconnected</translation>
    </message>
    <message>
        <source>正常设备断开</source>
        <translation>Device disconnected</translation>
    </message>
    <message>
        <source>设备状态未知</source>
        <translation>Device state unknown</translation>
    </message>
    <message>
        <source>设备连接状态: ❌ </source>
        <translation>Device connection: ❌ </translation>
    </message>
    <message>
        <source>Bootloader模式</source>
        <translation>Bootloader mode</translation>
    </message>
    <message>
        <source>正常模式</source>
        <translation>Normal mode</translation>
    </message>
    <message>
        <source>设备连接状态: ✅ 已连接 (%1)</source>
        <translation>Device connection: ✅ connected (%1)</translation>
    </message>
    <message>
        <source>设备连接状态: ❌ 检查失败 (%1)</source>
        <translation>Device connection: ❌ check failed (%1)</translation>
    </message>
    <message>
        <source>选择固件文件</source>
        <translation>Choose Firmware File</translation>
    </message>
    <message>
        <source>固件文件 (*.bin *.hex);;所有文件 (*)</source>
        <translation>Firmware files (*.bin *.hex);;All files (*)</translation>
    </message>
    <message>
        <source>选择固件文件: %1</source>
        <translation>Firmware file chosen: %1</translation>
    </message>
    <message>
        <source>开始自动下载固件...</source>
        <translation>Downloading the firmware...</translation>
    </message>
    <message>
        <source>下载进度: %1%</source>
        <translation>Download progress: %1%</translation>
    </message>
    <message>
        <source>下载状态: %1</source>
        <translation>Download status: %1</translation>
    </message>
    <message>
        <source>下载错误: %1</source>
        <translation>Download error: %1</translation>
    </message>
    <message>
        <source>固件下载完成</source>
        <translation>Firmware downloaded</translation>
    </message>
    <message>
        <source>固件下载失败</source>
        <translation>Firmware download failed</translation>
    </message>
    <message>
        <source>错误: 请先选择固件文件</source>
        <translation>Error: choose a firmware file first</translation>
    </message>
    <message>
        <source>错误: 设备未连接</source>
        <translation>Error: device not connected</translation>
    </message>
    <message>
        <source>开始烧录固件: %1</source>
        <translation>Flashing firmware: %1</translation>
    </message>
    <message>
        <source>使用Bootloader设备进行烧录</source>
        <translation>Flashing through the bootloader device</translation>
    </message>
    <message>
        <source>使用正常设备进行烧录</source>
        <translation>Flashing through the connected device</translation>
    </message>
    <message>
        <source>启动烧录失败: %1</source>
        <translation>Could not start flashing: %1</translation>
    </message>
    <message>
        <source>烧录已停止</source>
        <translation>Flashing stopped</translation>
    </message>
    <message>
        <source>设备已经处于Bootloader模式</source>
        <translation>The device is already in bootloader mode</translation>
    </message>
    <message>
        <source>正在进入Bootloader模式...</source>
        <translation>Entering bootloader mode...</translation>
    </message>
    <message>
        <source>已发送进入Bootloader命令</source>
        <translation>Enter-bootloader command sent</translation>
    </message>
    <message>
        <source>进入Bootloader失败: %1</source>
        <translation>Entering the bootloader failed: %1</translation>
    </message>
    <message>
        <source>正在进入Bootloader RX模式...</source>
        <translation>Entering bootloader RX mode...</translation>
    </message>
    <message>
        <source>错误: Quarn协议未初始化</source>
        <translation>Error: Quarn protocol not initialised</translation>
    </message>
    <message>
        <source>已发送Bootloader RX命令</source>
        <translation>Bootloader RX command sent</translation>
    </message>
    <message>
        <source>进入Bootloader RX失败: %1</source>
        <translation>Entering bootloader RX failed: %1</translation>
    </message>
    <message>
        <source>烧录成功！</source>
        <translation>Flash succeeded!</translation>
    </message>
    <message>
        <source>✅ 固件烧录成功完成！</source>
        <translation>✅ Firmware flashed successfully!</translation>
    </message>
    <message>
        <source>烧录失败</source>
        <translation>Flash failed</translation>
    </message>
    <message>
        <source>❌ 固件烧录失败</source>
        <translation>❌ Firmware flash failed</translation>
    </message>
    <message>
        <source>烧录错误: %1</source>
        <translation>Flash error: %1</translation>
    </message>
    <message>
        <source>确认关闭</source>
        <translation>Confirm Close</translation>
    </message>
    <message>
        <source>烧录正在进行中，确定要关闭吗？</source>
        <translation>A flash is running. Close anyway?</translation>
    </message>
    <message>
        <source>设备已重新连接</source>
        <translation>The device is connected again</translation>
    </message>
    <message>
        <source>设备重连超时，请手动连接设备</source>
        <translation>Reconnection timed out, please connect the device manually</translation>
    </message>
    <message>
        <source>已连接Bootloader设备: %1</source>
        <translation>Bootloader device connected: %1</translation>
    </message>
    <message>
        <source>连接Bootloader设备失败</source>
        <translation>Could not connect to the bootloader device</translation>
    </message>
</context>
<context>
    <name>AutoFirmwareProgressDialog</name>
    <message>
        <source>自动固件更新</source>
        <translation>Automatic Firmware Update</translation>
    </message>
    <message>
        <source>准备就绪，点击&apos;自动更新系统&apos;、&apos;自动更新内核&apos;或&apos;自动全更新&apos;进行相应更新</source>
        <translation>Ready. Click &apos;Update System&apos;, &apos;Update Kernel&apos; or &apos;Full Update&apos; to start the matching update</translation>
    </message>
    <message>
        <source>详细日志:</source>
        <translation>Detailed log:</translation>
    </message>
    <message>
        <source>自动更新系统</source>
        <translation>Update System</translation>
    </message>
    <message>
        <source>自动更新内核</source>
        <translation>Update Kernel</translation>
    </message>
    <message>
        <source>自动全更新</source>
        <translation>Full Update</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>更新中...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>全更新中...</source>
        <translation>Full update running...</translation>
    </message>
    <message>
        <source>开始自动固件更新...</source>
        <translation>Starting automatic firmware update...</translation>
    </message>
    <message>
        <source>正在启动固件更新...</source>
        <translation>Starting firmware update...</translation>
    </message>
    <message>
        <source>开始准备内核更新...</source>
        <translation>Preparing kernel update...</translation>
    </message>
    <message>
        <source>准备内核更新中...</source>
        <translation>Preparing kernel update...</translation>
    </message>
    <message>
        <source>错误：找不到内核更新方法</source>
        <translation>Error: no kernel update available</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>内核更新功能不可用</source>
        <translation>Kernel update is not available</translation>
    </message>
    <message>
        <source>开始自动全更新...</source>
        <translation>Starting full update...</translation>
    </message>
    <message>
        <source>正在启动全更新流程...</source>
        <translation>Starting the full update...</translation>
    </message>
    <message>
        <source>错误：找不到全更新方法</source>
        <translation>Error: no full update available</translation>
    </message>
    <message>
        <source>全更新功能不可用</source>
        <translation>Full update is not available</translation>
    </message>
    <message>
        <source>确认停止</source>
        <translation>Confirm Stop</translation>
    </message>
    <message>
        <source>用户停止了正在进行的固件更新</source>
        <translation>The user stopped the running firmware update</translation>
    </message>
    <message>
        <source>确定要停止正在进行的固件更新吗？</source>
        <translation>Stop the running firmware update?</translation>
    </message>
    <message>
        <source>固件更新正在进行中，确定要停止并关闭吗？</source>
        <translation>A firmware update is running. Stop it and close?</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>自动固件更新完成！</source>
        <translation>Automatic firmware update complete!</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>错误: </source>
        <translation>Error: </translation>
    </message>
    <message>
        <source>更新失败</source>
        <translation>Update failed</translation>
    </message>
</context>
<context>
    <name>AutoUpdateOrchestrator</name>
    <message>
        <source>设备未连接，正在尝试自动连接...</source>
        <translation>Device not connected, trying to connect automatically...</translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation>Connection Failed</translation>
    </message>
    <message>
        <source>无法自动连接到设备，请先手动连接设备后再尝试固件更新</source>
        <translation>Could not connect to a device automatically. Connect it by hand, then try the firmware update again</translation>
    </message>
    <message>
        <source>设备连接成功，开始固件更新...</source>
        <translation>Device connected, starting the firmware update...</translation>
    </message>
    <message>
        <source>连接错误</source>
        <translation>Connection Error</translation>
    </message>
    <message>
        <source>设备连接失败，无法执行自动固件更新</source>
        <translation>Device connection failed, the automatic firmware update cannot run</translation>
    </message>
    <message>
        <source>自动更新中...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>固件更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>设备未连接，无法执行内核更新</source>
        <translation>Device not connected, the kernel update cannot run</translation>
    </message>
    <message>
        <source>固件更新已停止</source>
        <translation>Firmware update stopped</translation>
    </message>
    <message>
        <source>固件更新成功，正在等待设备重启...</source>
        <translation>Firmware updated, waiting for the device to restart...</translation>
    </message>
    <message>
        <source>固件更新失败</source>
        <translation>Firmware update failed</translation>
    </message>
    <message>
        <source>正在扫描设备...</source>
        <translation>Scanning for devices...</translation>
    </message>
    <message>
        <source>未找到可用设备</source>
        <translation>No device found</translation>
    </message>
    <message>
        <source>找到设备: %1 - %2</source>
        <translation>Device found: %1 - %2</translation>
    </message>
    <message>
        <source>找到 %1 个设备，请选择...</source>
        <translation>%1 devices found, please choose...</translation>
    </message>
    <message>
        <source>用户取消了设备选择</source>
        <translation>Device choice cancelled</translation>
    </message>
    <message>
        <source>自动连接设备失败: </source>
        <translation>Automatic connection failed: </translation>
    </message>
    <message>
        <source>正在连接设备: </source>
        <translation>Connecting to device: </translation>
    </message>
    <message>
        <source>成功连接到设备: </source>
        <translation>Connected to device: </translation>
    </message>
    <message>
        <source>连接设备时出错: </source>
        <translation>Error while connecting: </translation>
    </message>
    <message>
        <source>更新完成</source>
        <translation>Update Complete</translation>
    </message>
    <message>
        <source>固件更新成功完成！
设备已自动重新连接，可以继续使用。</source>
        <translation>Firmware update complete!
The device was reconnected automatically and is ready to use.</translation>
    </message>
    <message>
        <source>第1步/3步：正在更新系统固件...</source>
        <translation>Step 1/3: updating the system firmware...</translation>
    </message>
    <message>
        <source>系统固件更新失败，全更新流程已终止</source>
        <translation>System firmware update failed, the full update stopped</translation>
    </message>
    <message>
        <source>第2步/3步：系统固件更新完成，等待设备重启...</source>
        <translation>Step 2/3: system firmware updated, waiting for the device to restart...</translation>
    </message>
    <message>
        <source>第2步/3步：等待设备重启中...</source>
        <translation>Step 2/3: waiting for the device to restart...</translation>
    </message>
    <message>
        <source>设备重连超时，请手动连接设备</source>
        <translation>Reconnection timed out, please connect the device manually</translation>
    </message>
    <message>
        <source>内核更新中...</source>
        <translation>Updating kernel...</translation>
    </message>
    <message>
        <source>第3步/3步：正在更新内核...</source>
        <translation>Step 3/3: updating the kernel...</translation>
    </message>
    <message>
        <source>内核更新失败，但系统固件已成功更新</source>
        <translation>Kernel update failed, but the system firmware was updated</translation>
    </message>
    <message>
        <source>全更新完成！系统固件和内核均已更新</source>
        <translation>Full update complete! System firmware and kernel are updated</translation>
    </message>
    <message>
        <source>设备重连成功！固件更新完成</source>
        <translation>Device reconnected! Firmware update complete</translation>
    </message>
</context>
<context>
    <name>BatteryModel</name>
    <message>
        <source>无法读取文件 %1</source>
        <translation>Cannot read the file %1</translation>
    </message>
    <message>
        <source>%1 第 %2 行: %3</source>
        <translation>%1, line %2: %3</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是数字</source>
        <translation>&quot;%1&quot; is not a number</translation>
    </message>
    <message>
        <source>至少需要两列 (SOC, 电压)</source>
        <translation>at least two columns (SOC, voltage) are needed</translation>
    </message>
    <message>
        <source>有 %1 列, 前面的行有 %2 列</source>
        <translation>%1 columns, the lines before have %2</translation>
    </message>
    <message>
        <source>SOC %1 不大于上一行的 %2, SOC 必须递增</source>
        <translation>SOC %1 is not above the %2 of the line before; SOC must ascend</translation>
    </message>
    <message>
        <source>%1: 至少需要两行数据, 文件中有 %2 行</source>
        <translation>%1: at least two data lines are needed, the file has %2</translation>
    </message>
</context>
<context>
    <name>BatterySimulator</name>
    <message>
        <source>等待输出电流...</source>
        <translation>Waiting for output current...</translation>
    </message>
    <message>
        <source>无法加载电池曲线</source>
        <translation>Battery Curve Not Loaded</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>CSV文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>点击关闭功能</source>
        <translation>Click to Stop</translation>
    </message>
    <message>
        <source>点击开启功能</source>
        <translation>Click to Start</translation>
    </message>
    <message>
        <source>%1 电压-SOC (荷电状态) 曲线</source>
        <translation>%1 Voltage-SOC (State of Charge) Curve</translation>
    </message>
    <message>
        <source>充电时间: </source>
        <translation>Charge Time: </translation>
    </message>
    <message>
        <source>%1 电池模拟实时曲线</source>
        <translation>%1 Battery Simulation Real-Time Curve</translation>
    </message>
</context>
<context>
    <name>ChartMarkers</name>
    <message>
        <source>数据包 %1 个</source>
        <translation>%1 packets</translation>
    </message>
    <message>
        <source>CE  最小 %1  平均 %2  最大 %3  |CE|&gt;20: %4 个</source>
        <translation>CE  min %1  mean %2  max %3  |CE|&gt;20: %4</translation>
    </message>
    <message>
        <source>结束原因: </source>
        <translation>End reasons: </translation>
    </message>
    <message>
        <source>阶段: </source>
        <translation>Phases: </translation>
    </message>
    <message>
        <source>…（%1 个）</source>
        <translation>… (%1 more)</translation>
    </message>
    <message>
        <source>⚠ 标记 %1 已移出数据缓冲区，只统计缓冲区内的数据</source>
        <translation>⚠ Marker %1 has left the data buffer; only buffered data is counted</translation>
    </message>
    <message>
        <source>标记 %1 在最新数据之后</source>
        <translation>Marker %1 lies after the newest sample</translation>
    </message>
    <message>
        <source>标记 %1: %2 s（再放一个标记以测量区间）</source>
        <translation>Marker %1: %2 s (place a second marker to measure a span)</translation>
    </message>
    <message>
        <source>A %1 s  B %2 s  Δt %3 s  %4 个样本</source>
        <translation>A %1 s  B %2 s  Δt %3 s  %4 samples</translation>
    </message>
    <message>
        <source>%1  无样本</source>
        <translation>%1  no samples</translation>
    </message>
    <message>
        <source>%1  平均 %2  最小 %3  最大 %4</source>
        <translation>%1  mean %2  min %3  max %4</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>功率</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>电荷 %1 mAh  能量 %2 mWh（%3 J）</source>
        <translation>Charge %1 mAh  Energy %2 mWh (%3 J)</translation>
    </message>
    <message>
        <source>请先放置两个标记</source>
        <translation>Place two markers first</translation>
    </message>
    <message>
        <source>导出选区</source>
        <translation>Export Selection</translation>
    </message>
    <message>
        <source>保存完成</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>数据已保存至：</source>
        <translation>Data saved to:</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save Failed</translation>
    </message>
</context>
<context>
    <name>CustomMessageBox</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>DeviceEvent</name>
    <message>
        <source>HTTP错误: {} - {} (固件文件不存在或无权访问)</source>
        <translation>HTTP error: {} - {} (firmware file missing or access denied)</translation>
    </message>
    <message>
        <source>HTTP错误: {} - {} (服务器错误)</source>
        <translation>HTTP error: {} - {} (server error)</translation>
    </message>
    <message>
        <source>网络连接错误: {} (连接超时)</source>
        <translation>Network error: {} (connection timed out)</translation>
    </message>
    <message>
        <source>网络连接错误: {} (DNS解析失败)</source>
        <translation>Network error: {} (host name not found)</translation>
    </message>
    <message>
        <source>网络连接错误: {} (连接被拒绝)</source>
        <translation>Network error: {} (connection refused)</translation>
    </message>
    <message>
        <source>下载失败: {} (内存不足)</source>
        <translation>Download failed: {} (out of memory)</translation>
    </message>
    <message>
        <source>下载失败: {} (超时)</source>
        <translation>Download failed: {} (timed out)</translation>
    </message>
    <message>
        <source>Cannot find Quarn
请检查连接是否正确</source>
        <translation>Cannot find Quarn
Check that the tester is plugged in and connected properly.</translation>
    </message>
    <message>
        <source>发现多台Quarn设备，请选择要连接的设备:
{}</source>
        <translation>Several Quarn testers found; choose the one to connect:
{}</translation>
    </message>
    <message>
        <source>烧录: {}</source>
        <translation>Flash: {}</translation>
    </message>
    <message>
        <source>连接失败: {}</source>
        <translation>Connection failed: {}</translation>
    </message>
    <message>
        <source>开始下载固件（未知大小）...</source>
        <translation>Downloading firmware (size unknown)...</translation>
    </message>
    <message>
        <source>固件文件大小: {} MB</source>
        <translation>Firmware size: {} MB</translation>
    </message>
    <message>
        <source>正在下载到内存缓存...</source>
        <translation>Downloading into memory...</translation>
    </message>
    <message>
        <source>网络超时（第{}次），继续下载...</source>
        <translation>Network time-out (#{}), download continues...</translation>
    </message>
    <message>
        <source>网络超时次数过多，将重新尝试下载</source>
        <translation>Too many network time-outs; the download will start again</translation>
    </message>
    <message>
        <source>下载失败：内存不足</source>
        <translation>Download failed: out of memory</translation>
    </message>
    <message>
        <source>下载出错: {}</source>
        <translation>Download error: {}</translation>
    </message>
    <message>
        <source>下载进度: {}%</source>
        <translation>Download progress: {}%</translation>
    </message>
    <message>
        <source>已下载: {} KB</source>
        <translation>Downloaded: {} KB</translation>
    </message>
    <message>
        <source>第{}次尝试下载固件...</source>
        <translation>Downloading firmware, attempt {}...</translation>
    </message>
    <message>
        <source>固件下载失败：网络连接异常，请检查网络连接</source>
        <translation>Firmware download failed: network problem. Check the network connection.</translation>
    </message>
    <message>
        <source>下载失败，3秒后重试...</source>
        <translation>Download failed, retrying in 3 s...</translation>
    </message>
    <message>
        <source>本地固件文件已存在，跳过下载</source>
        <translation>Firmware file already on disk, download skipped</translation>
    </message>
    <message>
        <source>固件已在内存中，跳过下载</source>
        <translation>Firmware already in memory, download skipped</translation>
    </message>
    <message>
        <source>开始下载固件...</source>
        <translation>Downloading firmware...</translation>
    </message>
    <message>
        <source>固件下载完成（保存在内存中）</source>
        <translation>Firmware downloaded (held in memory)</translation>
    </message>
    <message>
        <source>下载完成，正在保存到本地...</source>
        <translation>Download complete, saving to disk...</translation>
    </message>
    <message>
        <source>固件下载完成</source>
        <translation>Firmware downloaded</translation>
    </message>
    <message>
        <source>内存中</source>
        <translation>in memory</translation>
    </message>
    <message>
        <source>本地文件</source>
        <translation>file on disk</translation>
    </message>
    <message>
        <source>HTTP错误: {} - {}</source>
        <translation>HTTP error: {} - {}</translation>
    </message>
    <message>
        <source>网络连接错误: {}</source>
        <translation>Network error: {}</translation>
    </message>
    <message>
        <source>下载失败: {}</source>
        <translation>Download failed: {}</translation>
    </message>
    <message>
        <source>[{}/{}] {}</source>
        <translation>[{}/{}] {}</translation>
    </message>
    <message>
        <source>烧录正在进行中，请勿重复操作</source>
        <translation>A flash is already running; wait for it to finish</translation>
    </message>
    <message>
        <source>串口未连接，无法执行烧录</source>
        <translation>Serial port not connected; cannot flash</translation>
    </message>
    <message>
        <source>下载固件文件</source>
        <translation>Download firmware</translation>
    </message>
    <message>
        <source>固件下载失败</source>
        <translation>Firmware download failed</translation>
    </message>
    <message>
        <source>检查固件文件</source>
        <translation>Check firmware</translation>
    </message>
    <message>
        <source>检查固件文件出错</source>
        <translation>Checking the firmware failed</translation>
    </message>
    <message>
        <source>固件文件不存在</source>
        <translation>Firmware file not found</translation>
    </message>
    <message>
        <source>固件文件大小: {} MB ({})</source>
        <translation>Firmware size: {} MB ({})</translation>
    </message>
    <message>
        <source>固件数据不存在</source>
        <translation>No firmware data</translation>
    </message>
    <message>
        <source>进入Bootloader模式</source>
        <translation>Enter bootloader mode</translation>
    </message>
    <message>
        <source>进入Bootloader模式失败</source>
        <translation>Could not enter bootloader mode</translation>
    </message>
    <message>
        <source>烧录固件</source>
        <translation>Flash firmware</translation>
    </message>
    <message>
        <source>固件烧录失败</source>
        <translation>Firmware flash failed</translation>
    </message>
    <message>
        <source>烧录完成</source>
        <translation>Flash complete</translation>
    </message>
    <message>
        <source>固件烧录成功完成</source>
        <translation>Firmware flashed successfully</translation>
    </message>
    <message>
        <source>烧录过程出错: {}</source>
        <translation>Flash error: {}</translation>
    </message>
    <message>
        <source>无法获取固件数据</source>
        <translation>Firmware data not available</translation>
    </message>
    <message>
        <source>固件不可用</source>
        <translation>Firmware not available</translation>
    </message>
    <message>
        <source>串口未打开，无法烧录固件</source>
        <translation>Serial port not open; cannot flash the firmware</translation>
    </message>
    <message>
        <source>开始烧录固件（大小: {} KB）</source>
        <translation>Flashing firmware (size: {} KB)</translation>
    </message>
    <message>
        <source>从文件加载固件: {}</source>
        <translation>Loading firmware from file: {}</translation>
    </message>
    <message>
        <source>使用内存中的固件数据</source>
        <translation>Using the firmware held in memory</translation>
    </message>
    <message>
        <source>固件文件不存在且内存中无固件数据</source>
        <translation>No firmware file and no firmware in memory</translation>
    </message>
    <message>
        <source>开始烧录固件: {} (大小: {} KB)</source>
        <translation>Flashing firmware: {} (size: {} KB)</translation>
    </message>
    <message>
        <source>正在初始化Ymodem传输...</source>
        <translation>Preparing the YMODEM transfer...</translation>
    </message>
    <message>
        <source>开始Ymodem传输（内存模式）...</source>
        <translation>Starting the YMODEM transfer (from memory)...</translation>
    </message>
    <message>
        <source>Ymodem传输错误: {}</source>
        <translation>YMODEM transfer error: {}</translation>
    </message>
    <message>
        <source>固件烧录成功</source>
        <translation>Firmware flashed</translation>
    </message>
    <message>
        <source>固件烧录失败或超时</source>
        <translation>Firmware flash failed or timed out</translation>
    </message>
    <message>
        <source>Ymodem传输超时 ({}秒)</source>
        <translation>YMODEM transfer timed out ({} s)</translation>
    </message>
    <message>
        <source>设备断开连接，传输可能已成功完成</source>
        <translation>Tester disconnected; the transfer has most likely completed</translation>
    </message>
    <message>
        <source>长时间超时，传输可能已完成</source>
        <translation>Long time-out; the transfer has most likely completed</translation>
    </message>
    <message>
        <source>正在停止烧录操作...</source>
        <translation>Stopping the flash...</translation>
    </message>
    <message>
        <source>烧录操作已停止</source>
        <translation>Flash stopped</translation>
    </message>
    <message>
        <source>检查是否已存在Bootloader设备...</source>
        <translation>Looking for a tester already in bootloader mode...</translation>
    </message>
    <message>
        <source>设备已在Bootloader模式，跳过命令发送...</source>
        <translation>Tester already in bootloader mode, no command needed...</translation>
    </message>
    <message>
        <source>发送进入Bootloader命令（内核模式）...</source>
        <translation>Sending the bootloader command (kernel mode)...</translation>
    </message>
    <message>
        <source>重试发送内核Bootloader命令 (第{}次)...</source>
        <translation>Resending the kernel bootloader command (attempt {})...</translation>
    </message>
    <message>
        <source>命令发送失败，尝试修复串口连接...</source>
        <translation>Command not sent; repairing the serial connection...</translation>
    </message>
    <message>
        <source>命令发送失败，但继续检测Bootloader设备...</source>
        <translation>Command not sent; still looking for the bootloader device...</translation>
    </message>
    <message>
        <source>连接现有Bootloader设备失败</source>
        <translation>Could not connect to the tester already in bootloader mode</translation>
    </message>
    <message>
        <source>等待设备进入Bootloader模式...</source>
        <translation>Waiting for the tester to enter bootloader mode...</translation>
    </message>
    <message>
        <source>超时: 未检测到Bootloader设备</source>
        <translation>Time-out: no bootloader device found</translation>
    </message>
    <message>
        <source>命令发送失败且未检测到Bootloader设备</source>
        <translation>Command not sent and no bootloader device found</translation>
    </message>
    <message>
        <source>[第{}次尝试] 进入Bootloader模式</source>
        <translation>[Attempt {}] Entering bootloader mode</translation>
    </message>
    <message>
        <source>进入Bootloader模式失败：尝试{}次后仍无法进入</source>
        <translation>Could not enter bootloader mode after {} attempts</translation>
    </message>
    <message>
        <source>进入Bootloader失败，3秒后重试...</source>
        <translation>Bootloader entry failed, retrying in 3 s...</translation>
    </message>
    <message>
        <source>设备已连接，正在清理Quarn残留数据...</source>
        <translation>Tester connected, clearing leftover measurement data...</translation>
    </message>
    <message>
        <source>发送进入Bootloader命令...</source>
        <translation>Sending the bootloader command...</translation>
    </message>
    <message>
        <source>检测到新的Bootloader设备: {}</source>
        <translation>New bootloader device found: {}</translation>
    </message>
    <message>
        <source>检测到Bootloader设备: {} (命令发送失败但设备已进入)</source>
        <translation>Bootloader device found: {} (the command failed, but the tester entered bootloader mode)</translation>
    </message>
    <message>
        <source>发现已存在的Bootloader设备: {}</source>
        <translation>Bootloader device already present: {}</translation>
    </message>
    <message>
        <source>现有Bootloader设备</source>
        <translation>bootloader device already present</translation>
    </message>
    <message>
        <source>Bootloader设备</source>
        <translation>bootloader device</translation>
    </message>
    <message>
        <source>正常模式设备</source>
        <translation>normal-mode device</translation>
    </message>
    <message>
        <source>连接Bootloader设备失败</source>
        <translation>Could not connect to the bootloader device</translation>
    </message>
    <message>
        <source>新设备已连接，正在验证bootloader稳定性...</source>
        <translation>New device connected, checking that the bootloader is stable...</translation>
    </message>
    <message>
        <source>尝试重新连接设备...</source>
        <translation>Reconnecting the tester...</translation>
    </message>
    <message>
        <source>重连设备失败</source>
        <translation>Reconnecting the tester failed</translation>
    </message>
    <message>
        <source>设备重连成功: {}</source>
        <translation>Tester reconnected: {}</translation>
    </message>
    <message>
        <source>设置bootloader波特率: {}</source>
        <translation>Bootloader baud rate: {}</translation>
    </message>
    <message>
        <source>串口未能正确打开</source>
        <translation>The serial port did not open properly</translation>
    </message>
    <message>
        <source>成功连接到{}: {}</source>
        <translation>Connected to {}: {}</translation>
    </message>
    <message>
        <source>串口超时错误，尝试重置串口... ({}/{})</source>
        <translation>Serial time-out, resetting the port... ({}/{})</translation>
    </message>
    <message>
        <source>串口被占用，等待释放... ({}/{})</source>
        <translation>Serial port busy, waiting for it to be released... ({}/{})</translation>
    </message>
    <message>
        <source>串口连接失败: {} ({}/{})</source>
        <translation>Serial connection failed: {} ({}/{})</translation>
    </message>
    <message>
        <source>1秒后重试连接{}...</source>
        <translation>Retrying the {} in 1 s...</translation>
    </message>
    <message>
        <source>连接{}失败，已尝试{}次</source>
        <translation>Could not connect to the {} after {} attempts</translation>
    </message>
    <message>
        <source>清理Quarn残留数据 ({}/{}): {} bytes</source>
        <translation>Clearing leftover measurement data ({}/{}): {} bytes</translation>
    </message>
    <message>
        <source>Quarn数据清理完成，共清理 {} 字节</source>
        <translation>Leftover measurement data cleared: {} bytes</translation>
    </message>
    <message>
        <source>进行最终数据清理...</source>
        <translation>Final clearing of the buffers...</translation>
    </message>
    <message>
        <source>最终清理: {} bytes</source>
        <translation>Final clearing: {} bytes</translation>
    </message>
    <message>
        <source>完成绝对最终缓冲区清理</source>
        <translation>Buffers cleared</translation>
    </message>
    <message>
        <source>设备稳定性验证通过，已清理 {} 字节残留数据，准备开始Ymodem</source>
        <translation>Bootloader stable, {} leftover bytes cleared; ready for YMODEM</translation>
    </message>
    <message>
        <source>稳定性验证异常: {}</source>
        <translation>Stability check failed: {}</translation>
    </message>
    <message>
        <source>=== 新版YModemTransfer函数开始执行 ===</source>
        <translation>=== YMODEM transfer started ===</translation>
    </message>
    <message>
        <source>开始YModem传输: {} ({} 字节)</source>
        <translation>YMODEM transfer: {} ({} bytes)</translation>
    </message>
    <message>
        <source>等待设备请求...</source>
        <translation>Waiting for the tester&apos;s request...</translation>
    </message>
    <message>
        <source>等待设备请求超时</source>
        <translation>Timed out waiting for the tester&apos;s request</translation>
    </message>
    <message>
        <source>发送文件信息...</source>
        <translation>Sending the file header...</translation>
    </message>
    <message>
        <source>发送文件信息失败</source>
        <translation>Sending the file header failed</translation>
    </message>
    <message>
        <source>等待设备发送数据传输握手 (CCCCCCCC)...</source>
        <translation>Waiting for the tester&apos;s data handshake (CCCCCCCC)...</translation>
    </message>
    <message>
        <source>等待数据传输握手超时</source>
        <translation>Timed out waiting for the data handshake</translation>
    </message>
    <message>
        <source>✓ 检测到数据传输握手，准备发送数据包</source>
        <translation>✓ Data handshake received, sending blocks</translation>
    </message>
    <message>
        <source>开始数据传输...</source>
        <translation>Transferring data...</translation>
    </message>
    <message>
        <source>发送数据包{}失败</source>
        <translation>Sending block {} failed</translation>
    </message>
    <message>
        <source>数据包{}ACK确认超时</source>
        <translation>Block {}: ACK timed out</translation>
    </message>
    <message>
        <source>数据包{}确认超时</source>
        <translation>Block {}: no acknowledgement in time</translation>
    </message>
    <message>
        <source>已发送 {} 个包 ({}/{} 字节)</source>
        <translation>{} blocks sent ({}/{} bytes)</translation>
    </message>
    <message>
        <source>发送结束信号...</source>
        <translation>Sending end of transmission...</translation>
    </message>
    <message>
        <source>EOT确认成功</source>
        <translation>EOT acknowledged</translation>
    </message>
    <message>
        <source>EOT确认超时，但继续发送空包</source>
        <translation>EOT not acknowledged in time; sending the closing block anyway</translation>
    </message>
    <message>
        <source>收到空包请求，发送空包</source>
        <translation>Closing block requested, sending it</translation>
    </message>
    <message>
        <source>等待空包确认...</source>
        <translation>Waiting for the closing block to be acknowledged...</translation>
    </message>
    <message>
        <source>YModem传输完成！</source>
        <translation>YMODEM transfer complete!</translation>
    </message>
    <message>
        <source>传输错误: {}</source>
        <translation>Transfer error: {}</translation>
    </message>
    <message>
        <source>删除末尾 2 个字节后数据过短显示</source>
        <translation>(too short to show without its 2 trailing bytes)</translation>
    </message>
    <message>
        <source>检测到多个新的Bootloader设备，无法确定哪一台是正在更新的测试仪，请只保留一台测试仪后重试</source>
        <translation>Several new bootloader devices appeared; which one is the tester being updated cannot be told. Keep only one tester attached and try again</translation>
    </message>
    <message>
        <source>固件文件名无法写入Ymodem文件头（只能使用ASCII字符，且不能过长）: {}</source>
        <translation>The firmware file name cannot be carried by the YMODEM header (ASCII characters only, and not too long): {}</translation>
    </message>
</context>
<context>
    <name>DeviceIdentityPanel</name>
    <message>
        <source>测试仪不报告此项</source>
        <translation>The tester does not report this</translation>
    </message>
</context>
<context>
    <name>DeviceReconnector</name>
    <message>
        <source>等待设备完全重启 (%1秒)...</source>
        <translation>Waiting for the device to restart (%1 s)...</translation>
    </message>
    <message>
        <source>正在尝试重新连接设备 (%1/%2)...</source>
        <translation>Trying to reconnect the device (%1/%2)...</translation>
    </message>
    <message>
        <source>%1 上是另一台测试仪 (%2)，继续等待已更新的测试仪...</source>
        <translation>%1 holds another tester (%2); still waiting for the updated tester...</translation>
    </message>
</context>
<context>
    <name>DeviceSelectionDialog</name>
    <message>
        <source>选择Quarn设备</source>
        <translation>Select Quarn Device</translation>
    </message>
    <message>
        <source>发现多台Quarn设备，请选择要连接的设备:</source>
        <translation>Several Quarn devices were found. Select the device to connect:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DialogGraphics</name>
    <message>
        <source>数据包通道</source>
        <translation>Packet lane</translation>
    </message>
    <message>
        <source>在实时曲线下显示 Qi 数据包通道</source>
        <translation>Show the Qi packet lane under the live chart</translation>
    </message>
    <message>
        <source>图形设置</source>
        <translation>Graphics Settings</translation>
    </message>
    <message>
        <source>UI 设置</source>
        <translation>UI Settings</translation>
    </message>
    <message>
        <source>界面主题</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>输入方式</source>
        <translation>Input Mode</translation>
    </message>
    <message>
        <source>暗黑风格</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>明亮风格</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>按位更改</source>
        <translation>Digit-wise</translation>
    </message>
    <message>
        <source>自由更改</source>
        <translation>Free</translation>
    </message>
    <message>
        <source>图表设置</source>
        <translation>Chart Settings</translation>
    </message>
    <message>
        <source>最大刷新率</source>
        <translation>Max Refresh Rate</translation>
    </message>
    <message>
        <source>记录点数</source>
        <translation>Recorded Points</translation>
    </message>
    <message>
        <source>最小显示点数</source>
        <translation>Min Displayed Points</translation>
    </message>
    <message>
        <source>OpenGL加速</source>
        <translation>OpenGL</translation>
    </message>
    <message>
        <source>曲线抗锯齿</source>
        <translation>Antialiasing</translation>
    </message>
    <message>
        <source>状态区设置</source>
        <translation>Readout Settings</translation>
    </message>
    <message>
        <source>插值方式</source>
        <translation>Interpolation</translation>
    </message>
    <message>
        <source>不进行插值</source>
        <translation>None</translation>
    </message>
    <message>
        <source>一位插值</source>
        <translation>1 Digit</translation>
    </message>
    <message>
        <source>二位插值</source>
        <translation>2 Digits</translation>
    </message>
    <message>
        <source>三位插值</source>
        <translation>3 Digits</translation>
    </message>
    <message>
        <source>置零阈值</source>
        <translation>Zero Thresholds</translation>
    </message>
    <message>
        <source>手动校准 (读/写)</source>
        <translation>Manual Calibration (R/W)</translation>
    </message>
    <message>
        <source>应用校准参数 (y=kx+b)</source>
        <translation>Apply Calibration (y=kx+b)</translation>
    </message>
    <message>
        <source>确定 / OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>电压置零阈值</source>
        <translation>Voltage zero threshold</translation>
    </message>
    <message>
        <source>电流置零阈值</source>
        <translation>Current zero threshold</translation>
    </message>
    <message>
        <source>电压校准系数 k</source>
        <translation>Voltage calibration k</translation>
    </message>
    <message>
        <source>电压校准偏移 b</source>
        <translation>Voltage calibration b</translation>
    </message>
    <message>
        <source>电流校准系数 k</source>
        <translation>Current calibration k</translation>
    </message>
    <message>
        <source>电流校准偏移 b</source>
        <translation>Current calibration b</translation>
    </message>
    <message>
        <source>备用电压校准系数 k</source>
        <translation>Spare voltage calibration k</translation>
    </message>
    <message>
        <source>备用电压校准偏移 b</source>
        <translation>Spare voltage calibration b</translation>
    </message>
    <message>
        <source>备用电流校准系数 k</source>
        <translation>Spare current calibration k</translation>
    </message>
    <message>
        <source>备用电流校准偏移 b</source>
        <translation>Spare current calibration b</translation>
    </message>
    <message>
        <source>fps</source>
        <translation>fps</translation>
    </message>
    <message>
        <source>pts</source>
        <translation>pts</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>Vk=</source>
        <translation>Vk=</translation>
    </message>
    <message>
        <source>Vb=</source>
        <translation>Vb=</translation>
    </message>
    <message>
        <source>Ik=</source>
        <translation>Ik=</translation>
    </message>
    <message>
        <source>Ib=</source>
        <translation>Ib=</translation>
    </message>
    <message>
        <source>实时图表按时间窗口显示, 不使用此值</source>
        <translation>The live chart shows a time window and does not use this value</translation>
    </message>
    <message>
        <source>本程序的数字字段不使用此选项</source>
        <translation>The number fields of this program do not use this option</translation>
    </message>
    <message>
        <source>预留的校准参数, 不参与计算</source>
        <translation>Reserved calibration values, not used in any calculation</translation>
    </message>
</context>
<context>
    <name>DialogSettings</name>
    <message>
        <source>系统设置</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>- 连接设置 -</source>
        <translation>- Connection -</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Serial Port</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>- 系统设置 -</source>
        <translation>- System -</translation>
    </message>
    <message>
        <source>设置最大输出功率</source>
        <translation>Set Max Output Power</translation>
    </message>
    <message>
        <source>触发输出校准 (7V)</source>
        <translation>Calibrate Output (7V)</translation>
    </message>
    <message>
        <source>触发输入校准 (20V)</source>
        <translation>Calibrate Input (20V)</translation>
    </message>
    <message>
        <source>开启短路保护</source>
        <translation>Short Protection On</translation>
    </message>
    <message>
        <source>关闭短路保护</source>
        <translation>Short Protection Off</translation>
    </message>
    <message>
        <source>锁定设备按键</source>
        <translation>Lock Device Keys</translation>
    </message>
    <message>
        <source>解锁设备按键</source>
        <translation>Unlock Device Keys</translation>
    </message>
    <message>
        <source>固件更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>其它设置</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>输出开启警告</source>
        <translation>Warn Before Output</translation>
    </message>
    <message>
        <source>开启输出前显示警告</source>
        <translation>Show a warning before switching the output on</translation>
    </message>
    <message>
        <source>输出时锁定参数</source>
        <translation>Lock While Output On</translation>
    </message>
    <message>
        <source>输出状态下不允许包括辅助功能在内的设定值修改操作</source>
        <translation>No set-value changes, auxiliary functions included, while the output is on</translation>
    </message>
    <message>
        <source>保存 / OK</source>
        <translation>Save / OK</translation>
    </message>
    <message>
        <source>最大输出功率</source>
        <translation>Max output power</translation>
    </message>
    <message>
        <source>无法发送</source>
        <translation>Not Sent</translation>
    </message>
    <message>
        <source>未连接Quarn测试仪, 请先连接设备。</source>
        <translation>No Quarn tester is connected. Connect the device first.</translation>
    </message>
    <message>
        <source>设备处于Bootloader模式, 无法接收设置命令。请先完成固件更新。</source>
        <translation>The device is in bootloader mode and cannot take settings. Finish the firmware update first.</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>Sending Failed</translation>
    </message>
    <message>
        <source>命令未能发送到设备: </source>
        <translation>The command did not reach the device: </translation>
    </message>
    <message>
        <source> W</source>
        <translation> W</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>确定要执行“%1”吗?
测试仪将改写其保存的校准值。</source>
        <translation>Run &quot;%1&quot;?
The tester will overwrite its stored calibration values.</translation>
    </message>
    <message>
        <source>已取消“%1”</source>
        <translation>&quot;%1&quot; cancelled</translation>
    </message>
    <message>
        <source>%1 已发送“%2”; 测试仪不回报是否接受</source>
        <translation>%1 sent &quot;%2&quot;; the tester does not report whether it accepted it</translation>
    </message>
    <message>
        <source>“%1”未能发送</source>
        <translation>&quot;%1&quot; could not be sent</translation>
    </message>
</context>
<context>
    <name>DialogUpdates</name>
    <message>
        <source>系统设置</source>
        <translation>System Settings</translation>
    </message>
    <message>
        <source>上位机版本：</source>
        <translation>Host version:</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>- Quarn固件更新 -</source>
        <translation>- Quarn Firmware Update -</translation>
    </message>
    <message>
        <source>固件更新</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>IntervalField</name>
    <message>
        <source>采样间隔只接受 %1 到 %2 之间的整数毫秒</source>
        <translation>The interval takes whole milliseconds from %1 to %2 only</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>序列号：</source>
        <translation>Serial:</translation>
    </message>
    <message>
        <source>Quarn-01 无线充电测试仪上位机</source>
        <translation>Quarn-01 Wireless Charging Tester Host</translation>
    </message>
    <message>
        <source>  电压</source>
        <translation>  Voltage</translation>
    </message>
    <message>
        <source>  电流</source>
        <translation>  Current</translation>
    </message>
    <message>
        <source>  功率</source>
        <translation>  Power</translation>
    </message>
    <message>
        <source>  能量</source>
        <translation>  Energy</translation>
    </message>
    <message>
        <source>平均功率</source>
        <translation>Avg Power</translation>
    </message>
    <message>
        <source>总耗电</source>
        <translation>Total Energy</translation>
    </message>
    <message>
        <source>显示数据:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>上窗口数据</source>
        <translation>Upper chart data</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Volt</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Curr</translation>
    </message>
    <message>
        <source>功率</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>阻值</source>
        <translation>Res</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>下窗口数据</source>
        <translation>Lower chart data</translation>
    </message>
    <message>
        <source>采样间隔:</source>
        <translation>Interval:</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>实时采样率</source>
        <translation>Live sample rate</translation>
    </message>
    <message>
        <source>0.0Hz</source>
        <translation>0.0Hz</translation>
    </message>
    <message>
        <source>将原始数据记录到CSV文件，不受图形缓冲区限制</source>
        <translation>Record raw data to a CSV file, not limited by the chart buffer</translation>
    </message>
    <message>
        <source>录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>导出当前数据缓冲区的有效数据</source>
        <translation>Export the valid data of the current buffer</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>切换数据波形是否自动适应窗口</source>
        <translation>Toggle automatic fitting of the waveform to the window</translation>
    </message>
    <message>
        <source>适应</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>清空波形数据缓冲区</source>
        <translation>Clear the waveform data buffer</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>切换数据监控悬浮窗</source>
        <translation>Toggle the floating monitor window</translation>
    </message>
    <message>
        <source>浮窗</source>
        <translation>Float</translation>
    </message>
    <message>
        <source>清零平均功率和能量累计</source>
        <translation>Reset average power and accumulated energy</translation>
    </message>
    <message>
        <source>回零</source>
        <translation>Zero</translation>
    </message>
    <message>
        <source>停止数据波形刷新（数据缓冲区仍在更新）</source>
        <translation>Stop refreshing the waveform (the data buffer keeps updating)</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>握手协议:</source>
        <translation>Protocol:</translation>
    </message>
    <message>
        <source>握手功率:</source>
        <translation>Negotiated:</translation>
    </message>
    <message>
        <source>工作频率</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>潜在功率</source>
        <translation>Potential</translation>
    </message>
    <message>
        <source>CE:</source>
        <translation>CE:</translation>
    </message>
    <message>
        <source>RP:</source>
        <translation>RP:</translation>
    </message>
    <message>
        <source>固件版本</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>硬件版本：</source>
        <translation>Hardware:</translation>
    </message>
    <message>
        <source>调试</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>恒功率控制功能</source>
        <translation>Constant power control</translation>
    </message>
    <message>
        <source>🔋 协议配置</source>
        <translation>🔋 Protocol Setup</translation>
    </message>
    <message>
        <source>运行协议：</source>
        <translation>Protocol:</translation>
    </message>
    <message>
        <source>BPP 5W</source>
        <translation>BPP 5W</translation>
    </message>
    <message>
        <source>EPP 15W</source>
        <translation>EPP 15W</translation>
    </message>
    <message>
        <source>Qi2 MPP 15W</source>
        <translation>Qi2 MPP 15W</translation>
    </message>
    <message>
        <source>Qi2.2 MPP 25W</source>
        <translation>Qi2.2 MPP 25W</translation>
    </message>
    <message>
        <source>Apple 7.5W</source>
        <translation>Apple 7.5W</translation>
    </message>
    <message>
        <source>Apple MagSafe 15W</source>
        <translation>Apple MagSafe 15W</translation>
    </message>
    <message>
        <source>FAKE MagSafe</source>
        <translation>FAKE MagSafe</translation>
    </message>
    <message>
        <source>PPDE 10W</source>
        <translation>PPDE 10W</translation>
    </message>
    <message>
        <source>Sumsung 15W</source>
        <translation>Sumsung 15W</translation>
    </message>
    <message>
        <source>Xiaomi </source>
        <translation>Xiaomi </translation>
    </message>
    <message>
        <source>Huawei</source>
        <translation>Huawei</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>FOD补偿：</source>
        <translation>FOD offset:</translation>
    </message>
    <message>
        <source>发送电池充满指令</source>
        <translation>Send Battery Full Command</translation>
    </message>
    <message>
        <source>⚡ 协议控制</source>
        <translation>⚡ Protocol Control</translation>
    </message>
    <message>
        <source>发送所设置的CE大小</source>
        <translation>Send the control error value set here</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>启动自动化协议检测</source>
        <translation>Start Automatic Protocol Test</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Config</translation>
    </message>
    <message>
        <source>电压电流扫描测试</source>
        <translation>Voltage and current sweep test</translation>
    </message>
    <message>
        <source>🔋 充电配置</source>
        <translation>🔋 Charge Setup</translation>
    </message>
    <message>
        <source>负载选择：</source>
        <translation>Load:</translation>
    </message>
    <message>
        <source>内部负载</source>
        <translation>Internal</translation>
    </message>
    <message>
        <source>外部负载</source>
        <translation>External</translation>
    </message>
    <message>
        <source>⚡ 充电控制</source>
        <translation>⚡ Charge Control</translation>
    </message>
    <message>
        <source>当前电量</source>
        <translation>Current SoC</translation>
    </message>
    <message>
        <source>设置电池当前电量百分比</source>
        <translation>Set the battery&apos;s present state of charge in percent</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>目标电量</source>
        <translation>Target SoC</translation>
    </message>
    <message>
        <source>设置充电目标电量百分比</source>
        <translation>Set the target state of charge in percent</translation>
    </message>
    <message>
        <source>执行频率</source>
        <translation>Update Rate</translation>
    </message>
    <message>
        <source>设置充电模拟计算频率</source>
        <translation>Set the calculation rate of the charge simulation</translation>
    </message>
    <message>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>🔧 电池参数</source>
        <translation>🔧 Battery</translation>
    </message>
    <message>
        <source>单节容量</source>
        <translation>Cell Capacity</translation>
    </message>
    <message>
        <source>设置单节电池的能量容量</source>
        <translation>Set the energy capacity of one cell</translation>
    </message>
    <message>
        <source>Wh</source>
        <translation>Wh</translation>
    </message>
    <message>
        <source>单节内阻</source>
        <translation>Cell Resistance</translation>
    </message>
    <message>
        <source>设置单节电池的内阻值</source>
        <translation>Set the internal resistance of one cell</translation>
    </message>
    <message>
        <source>mΩ</source>
        <translation>mΩ</translation>
    </message>
    <message>
        <source>串联节数</source>
        <translation>Cells in Series</translation>
    </message>
    <message>
        <source>设置电池串联的节数</source>
        <translation>Set the number of cells in series</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>波形</source>
        <translation>Wave</translation>
    </message>
    <message>
        <source>波形信号发生器</source>
        <translation>Waveform generator</translation>
    </message>
    <message>
        <source>电池</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>电池充电模拟测试</source>
        <translation>Battery charging simulation</translation>
    </message>
    <message>
        <source>点击开启功能</source>
        <translation>Click to Start</translation>
    </message>
    <message>
        <source>从文件加载充电曲线数据</source>
        <translation>Load charge curve data from a file</translation>
    </message>
    <message>
        <source>加载曲线</source>
        <translation>Load Curve</translation>
    </message>
    <message>
        <source>预览当前充电曲线</source>
        <translation>Preview the current charge curve</translation>
    </message>
    <message>
        <source>查看曲线</source>
        <translation>View Curve</translation>
    </message>
    <message>
        <source>充电曲线</source>
        <translation>Charge Curve</translation>
    </message>
    <message>
        <source>选择要使用的充电曲线类型</source>
        <translation>Choose the charge curve to use</translation>
    </message>
    <message>
        <source>🔋 系统设置</source>
        <translation>🔋 System Settings</translation>
    </message>
    <message>
        <source>Qi协议分析仪</source>
        <translation>Qi Protocol Analyzer</translation>
    </message>
    <message>
        <source>软件/固件更新</source>
        <translation>Software/Firmware Update</translation>
    </message>
    <message>
        <source>图形设置</source>
        <translation>Graphics</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>连接/断开</source>
        <translation>Connect/Disconnect</translation>
    </message>
    <message>
        <source>实时波形</source>
        <translation>Live chart</translation>
    </message>
    <message>
        <source>功能页</source>
        <translation>Function pages</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>能量</source>
        <translation>Energy</translation>
    </message>
    <message>
        <source>测试站</source>
        <translation>Test Station</translation>
    </message>
    <message>
        <source>控制误差 (CE):</source>
        <translation>Control Error (CE):</translation>
    </message>
    <message>
        <source>充电时间: 00:00:00</source>
        <translation>Charge Time: 00:00:00</translation>
    </message>
    <message>
        <source>查询序列号</source>
        <translation>Check SN</translation>
    </message>
    <message>
        <source>EPT:</source>
        <translation>EPT:</translation>
    </message>
</context>
<context>
    <name>OutputSwitch</name>
    <message>
        <source>输出：</source>
        <translation>Output: </translation>
    </message>
    <message>
        <source>开</source>
        <translation>on</translation>
    </message>
    <message>
        <source>关</source>
        <translation>off</translation>
    </message>
    <message>
        <source>（已发送，待确认）</source>
        <translation> (sent, not yet confirmed)</translation>
    </message>
    <message>
        <source>测试仪随每帧数据报告的输出状态</source>
        <translation>The output state the tester reports with every frame</translation>
    </message>
    <message>
        <source>最后发送的命令，测试仪尚未报告</source>
        <translation>The last command sent; the tester has not reported it yet</translation>
    </message>
    <message>
        <source>关闭输出</source>
        <translation>Output Off</translation>
    </message>
    <message>
        <source>打开输出</source>
        <translation>Output On</translation>
    </message>
    <message>
        <source>请先连接测试仪 (正常模式)</source>
        <translation>Connect a tester (normal mode) first</translation>
    </message>
</context>
<context>
    <name>OverviewChart</name>
    <message>
        <source>波形概览</source>
        <translation>Waveform overview</translation>
    </message>
</context>
<context>
    <name>QiLogView</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>QiLogWindow</name>
    <message>
        <source>该数据包不在表中（日志已清空或被筛选）</source>
        <translation>The packet is not in the table (log cleared or filtered out)</translation>
    </message>
    <message>
        <source>该数据包已不在曲线的数据缓冲区中</source>
        <translation>The packet has left the chart&apos;s data buffer</translation>
    </message>
    <message>
        <source>Qi协议分析仪日志</source>
        <translation>Qi Protocol Analyzer Log</translation>
    </message>
    <message>
        <source>协议日志</source>
        <translation>Protocol log</translation>
    </message>
    <message>
        <source>清空日志</source>
        <translation>Clear Log</translation>
    </message>
    <message>
        <source>保存日志</source>
        <translation>Save Log</translation>
    </message>
    <message>
        <source>自动滚动</source>
        <translation>Auto Scroll</translation>
    </message>
    <message>
        <source>开启协议分析</source>
        <translation>Start Protocol Analysis</translation>
    </message>
    <message>
        <source>停止协议分析</source>
        <translation>Stop Protocol Analysis</translation>
    </message>
    <message>
        <source>准备就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>行数: </source>
        <translation>Lines: </translation>
    </message>
    <message>
        <source>Qi协议分析仪日志启动</source>
        <translation>Qi protocol analyzer log started</translation>
    </message>
    <message>
        <source>Qi协议分析仪启动</source>
        <translation>Qi protocol analyzer started</translation>
    </message>
    <message>
        <source>点击&apos;开启协议分析&apos;按钮开始实时分析</source>
        <translation>Click &apos;Start Protocol Analysis&apos; to begin live analysis</translation>
    </message>
    <message>
        <source>协议数据: </source>
        <translation>Protocol data: </translation>
    </message>
    <message>
        <source>处理协议数据失败: </source>
        <translation>Failed to process protocol data: </translation>
    </message>
    <message>
        <source>日志已清空</source>
        <translation>Log cleared</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>日志已保存到: </source>
        <translation>Log saved to: </translation>
    </message>
    <message>
        <source>日志已保存: </source>
        <translation>Log saved: </translation>
    </message>
    <message>
        <source>保存日志失败: </source>
        <translation>Failed to save log: </translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save failed</translation>
    </message>
    <message>
        <source>错误: 设备未连接</source>
        <translation>Error: device not connected</translation>
    </message>
    <message>
        <source>正在开启协议分析...</source>
        <translation>Starting protocol analysis...</translation>
    </message>
    <message>
        <source>错误: 未找到协议启动方法</source>
        <translation>Error: no protocol start method found</translation>
    </message>
    <message>
        <source>协议输出回调已设置</source>
        <translation>Protocol output callback set</translation>
    </message>
    <message>
        <source>协议数据更新已启用</source>
        <translation>Protocol data updates enabled</translation>
    </message>
    <message>
        <source>协议分析启动命令已发送</source>
        <translation>Protocol analysis start command sent</translation>
    </message>
    <message>
        <source>启动协议分析失败: </source>
        <translation>Failed to start protocol analysis: </translation>
    </message>
    <message>
        <source>正在停止协议分析...</source>
        <translation>Stopping protocol analysis...</translation>
    </message>
    <message>
        <source>协议分析已停止</source>
        <translation>Protocol analysis stopped</translation>
    </message>
    <message>
        <source>设备连接已断开，协议分析已结束</source>
        <translation>The tester is disconnected: protocol analysis ended</translation>
    </message>
    <message>
        <source>导出解码</source>
        <translation>Export Decoded</translation>
    </message>
    <message>
        <source>将表中显示的解码数据包导出为 CSV 或 JSON 行文件</source>
        <translation>Export the decoded packets shown in the table as CSV or JSON lines</translation>
    </message>
    <message>
        <source>解码</source>
        <translation>Decoded</translation>
    </message>
    <message>
        <source>日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>筛选: 名称、缩写、报头 (0x03)、方向 (ASK/FSK) 或正则表达式，如 EPT|CE</source>
        <translation>Filter: name, abbreviation, header (0x03), direction (ASK/FSK) or a regular expression, e.g. EPT|CE</translation>
    </message>
    <message>
        <source>无效的正则表达式: </source>
        <translation>Invalid regular expression: </translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>JSON 行 (*.jsonl)</source>
        <translation>JSON lines (*.jsonl)</translation>
    </message>
    <message>
        <source>正在导出解码数据包...</source>
        <translation>Exporting decoded packets...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>导出已取消</source>
        <translation>Export cancelled</translation>
    </message>
    <message>
        <source>已导出 %1 个解码数据包到: </source>
        <translation>Exported %1 decoded packets to: </translation>
    </message>
    <message>
        <source>已导出: </source>
        <translation>Exported: </translation>
    </message>
    <message>
        <source>导出解码失败: </source>
        <translation>Export of decoded packets failed: </translation>
    </message>
    <message>
        <source>导出失败</source>
        <translation>Export failed</translation>
    </message>
</context>
<context>
    <name>QiPacketModel</name>
    <message>
        <source>正确</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>bad</translation>
    </message>
    <message>
        <source>过短</source>
        <translation>short</translation>
    </message>
    <message>
        <source>(空)</source>
        <translation>(empty)</translation>
    </message>
    <message>
        <source>%1 秒无控制错误</source>
        <translation>no control error for %1 s</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>数据包</source>
        <translation>Packet</translation>
    </message>
    <message>
        <source>解码字段</source>
        <translation>Decoded fields</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>阶段</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>原始字节</source>
        <translation>Raw bytes</translation>
    </message>
</context>
<context>
    <name>QiStatisticsPane</name>
    <message>
        <source>统计</source>
        <translation>Statistic</translation>
    </message>
    <message>
        <source>数值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>数据包总数</source>
        <translation>Packets</translation>
    </message>
    <message>
        <source>数据包/秒</source>
        <translation>Packets/s</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>Checksum errors</translation>
    </message>
    <message>
        <source>控制错误超时</source>
        <translation>Control error time-outs</translation>
    </message>
    <message>
        <source>%1 秒无控制错误</source>
        <translation>no control error for %1 s</translation>
    </message>
    <message>
        <source>当前阶段</source>
        <translation>Phase now</translation>
    </message>
    <message>
        <source>控制错误</source>
        <translation>Control errors</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>平均间隔</source>
        <translation>Mean interval</translation>
    </message>
    <message>
        <source>最长间隔</source>
        <translation>Longest interval</translation>
    </message>
    <message>
        <source>各阶段时间</source>
        <translation>Time per phase</translation>
    </message>
    <message>
        <source>各类型数量</source>
        <translation>Packets per type</translation>
    </message>
    <message>
        <source>(空)</source>
        <translation>(empty)</translation>
    </message>
</context>
<context>
    <name>RealtimeData</name>
    <message>
        <source>记录点数必须大于 0（当前为 %1）</source>
        <translation>The number of recorded points must be above 0 (it is %1).</translation>
    </message>
    <message>
        <source>记录点数 %1 过大：数据缓冲区需要 %2 GB 内存，超过本机物理内存 %3 GB 的一半。</source>
        <translation>%1 recorded points are too many: the data buffers would need %2 GB of memory, more than half of this computer&apos;s %3 GB of physical memory.</translation>
    </message>
    <message>
        <source>无法为 %1 个记录点分配内存。</source>
        <translation>Cannot allocate memory for %1 recorded points.</translation>
    </message>
</context>
<context>
    <name>RealtimeGraph</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>确定要清空数据缓冲区吗？</source>
        <translation>Clear the data buffer?</translation>
    </message>
    <message>
        <source>保存图表图像</source>
        <translation>Save Chart Image</translation>
    </message>
    <message>
        <source>PNG 图像 (*.png);;SVG 图像 (*.svg)</source>
        <translation>PNG image (*.png);;SVG image (*.svg)</translation>
    </message>
    <message>
        <source>保存完成</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>图像已保存至：</source>
        <translation>Image saved to:</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save Failed</translation>
    </message>
    <message>
        <source>在此放置标记</source>
        <translation>Place a marker here</translation>
    </message>
    <message>
        <source>移除标记</source>
        <translation>Remove markers</translation>
    </message>
    <message>
        <source>导出选区…</source>
        <translation>Export selection…</translation>
    </message>
    <message>
        <source>保存图表图像…</source>
        <translation>Save chart image…</translation>
    </message>
    <message>
        <source>时间: %1
电压: %2V
电流: %3A
功率: %4W</source>
        <translation>Time: %1
Voltage: %2 V
Current: %3 A
Power: %4 W</translation>
    </message>
</context>
<context>
    <name>Recorder</name>
    <message>
        <source>无法保存备注和标记，下次保存录制时将重试：</source>
        <translation>The note and markers could not be saved; the next save of the recording tries again:</translation>
    </message>
    <message>
        <source>与测试仪的连接已断开，且最后的数据未能保存。</source>
        <translation>The connection to the tester was lost, and the last data could not be saved.</translation>
    </message>
    <message>
        <source>与测试仪的连接已断开，录制已停止。</source>
        <translation>The connection to the tester was lost; the recording has stopped.</translation>
    </message>
    <message>
        <source>录制期间丢失 %1 帧数据（文件中缺少这些行）。</source>
        <translation>%1 frames were lost during the recording (these rows are missing from the file).</translation>
    </message>
    <message>
        <source>录制失败</source>
        <translation>Recording Failed</translation>
    </message>
    <message>
        <source>无法创建录制文件：</source>
        <translation>Cannot create the record file:</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>录制已停止</source>
        <translation>Recording Stopped</translation>
    </message>
    <message>
        <source>无法写入录制文件，录制已停止。</source>
        <translation>The record file cannot be written; the recording has stopped.</translation>
    </message>
    <message>
        <source>无法写入录制文件，最后的数据未能保存。</source>
        <translation>The record file cannot be written; the last data could not be saved.</translation>
    </message>
    <message>
        <source>已保存 %1 行至：</source>
        <translation>%1 rows saved to:</translation>
    </message>
    <message>
        <source>录制完成</source>
        <translation>Recording Complete</translation>
    </message>
    <message>
        <source>录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>保存数据</source>
        <translation>Save Data</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save Failed</translation>
    </message>
    <message>
        <source>无法保存数据：</source>
        <translation>Cannot save the data:</translation>
    </message>
    <message>
        <source>保存完成</source>
        <translation>Save Complete</translation>
    </message>
    <message>
        <source>数据已保存至：</source>
        <translation>Data saved to:</translation>
    </message>
    <message>
        <source>打开文件路径</source>
        <translation>Open Folder</translation>
    </message>
</context>
<context>
    <name>RecordingAnnotations</name>
    <message>
        <source>添加标记…</source>
        <translation>Add marker…</translation>
    </message>
    <message>
        <source>编辑备注…</source>
        <translation>Edit note…</translation>
    </message>
    <message>
        <source>标注</source>
        <translation>Annotate</translation>
    </message>
    <message>
        <source>录制时添加带名称的标记（Ctrl+M）或编辑备注，打开会话时可见</source>
        <translation>While recording: add a named marker (Ctrl+M) or edit the note; both show when the session is opened</translation>
    </message>
    <message>
        <source>添加标记</source>
        <translation>Add Marker</translation>
    </message>
    <message>
        <source>录制时间 %1 s 处的标记名称：</source>
        <translation>Name of the marker at %1 s of the recording:</translation>
    </message>
    <message>
        <source>标记 %1</source>
        <translation>Marker %1</translation>
    </message>
    <message>
        <source>录制备注</source>
        <translation>Recording Note</translation>
    </message>
    <message>
        <source>此录制的备注：</source>
        <translation>Note on this recording:</translation>
    </message>
</context>
<context>
    <name>RecordingStatus</name>
    <message>
        <source>录制文件夹...</source>
        <translation>Recording Folder...</translation>
    </message>
    <message>
        <source>选择录制文件保存的文件夹（会被记住）</source>
        <translation>Choose the folder recordings are saved in (remembered)</translation>
    </message>
    <message>
        <source>录制文件夹：%1</source>
        <translation>Recording folder: %1</translation>
    </message>
    <message>
        <source>● 录制中 %1 · %2 行 · 已保存 %3 · %4</source>
        <translation>● Recording %1 · %2 rows · %3 saved · %4</translation>
    </message>
    <message>
        <source>选择录制文件夹</source>
        <translation>Choose Recording Folder</translation>
    </message>
</context>
<context>
    <name>ResultGraphWindow</name>
    <message>
        <source>多项式拟合次数:</source>
        <translation>Polynomial fit order:</translation>
    </message>
</context>
<context>
    <name>ResultsWindow</name>
    <message>
        <source>正在查询结果数据库…</source>
        <translation>Querying the results database…</translation>
    </message>
    <message>
        <source>测试结果</source>
        <translation>Test Results</translation>
    </message>
    <message>
        <source>被测件</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>开始时间 (UTC)</source>
        <translation>Started (UTC)</translation>
    </message>
    <message>
        <source>工位</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>测试计划</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>时长/s</source>
        <translation>Duration/s</translation>
    </message>
    <message>
        <source>打开报告</source>
        <translation>Open Report</translation>
    </message>
    <message>
        <source>打开会话</source>
        <translation>Open Session</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>全部计划</source>
        <translation>All plans</translation>
    </message>
    <message>
        <source>结果数据库无法读取: %1</source>
        <translation>The results database cannot be read: %1</translation>
    </message>
    <message>
        <source>没有符合条件的测试</source>
        <translation>No runs match</translation>
    </message>
    <message>
        <source>%1 次测试, 通过 %2 次, 通过率 %3%</source>
        <translation>%1 runs, %2 passed, pass rate %3%</translation>
    </message>
    <message>
        <source>无法打开报告 %1</source>
        <translation>Cannot open the report %1</translation>
    </message>
    <message>
        <source>无法打开会话 %1</source>
        <translation>Cannot open the session %1</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>已导出 %1 次测试到 %2</source>
        <translation>Exported %1 runs to %2</translation>
    </message>
    <message>
        <source>导出失败: %1</source>
        <translation>Export failed: %1</translation>
    </message>
</context>
<context>
    <name>ScrollingColumn</name>
    <message>
        <source>状态与设置</source>
        <translation>Status and settings</translation>
    </message>
</context>
<context>
    <name>SerialDevicesDebugDialog</name>
    <message>
        <source>串口设备调试信息</source>
        <translation>Serial Port Diagnostics</translation>
    </message>
    <message>
        <source>未找到Bootloader设备（Bootloader的USB标识为 VID 07E7、PID 5A42）。</source>
        <translation>No bootloader device was found (the bootloader&apos;s USB identifiers are VID 07E7, PID 5A42).</translation>
    </message>
    <message>
        <source>以下是当前系统中所有串口设备的信息:</source>
        <translation>These are all serial ports of this system:</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>说明：正常模式的Quarn设备 VID 为 0906、PID 为 5A3E（绿色行）；Bootloader模式的设备 VID 为 07E7、PID 为 5A42（蓝色行）。N/A 表示该端口没有报告USB标识。请确认设备确实已进入Bootloader模式。</source>
        <translation>Note: a Quarn device in normal mode has VID 0906 and PID 5A3E (green rows); in bootloader mode VID 07E7 and PID 5A42 (blue rows). N/A means the port reports no USB identifiers. Please check that the device really entered its bootloader.</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>加载设备信息失败: %1</source>
        <translation>Failed to load device information: %1</translation>
    </message>
    <message>
        <source>无设备</source>
        <translation>No device</translation>
    </message>
    <message>
        <source>未检测到任何串口设备</source>
        <translation>No serial port found</translation>
    </message>
</context>
<context>
    <name>SerialNumberQuery</name>
    <message>
        <source>向测试仪查询序列号</source>
        <translation>Ask the tester for its serial number</translation>
    </message>
    <message>
        <source>请先连接测试仪 (正常模式)</source>
        <translation>Connect a tester (normal mode) first</translation>
    </message>
    <message>
        <source>查询未能发送</source>
        <translation>Query could not be sent</translation>
    </message>
    <message>
        <source>查询中...</source>
        <translation>Asking...</translation>
    </message>
    <message>
        <source>测试仪未应答</source>
        <translation>The tester did not answer</translation>
    </message>
</context>
<context>
    <name>SessionChart</name>
    <message>
        <source>电压 (V)</source>
        <translation>Voltage (V)</translation>
    </message>
    <message>
        <source>电流 (A)</source>
        <translation>Current (A)</translation>
    </message>
</context>
<context>
    <name>SessionLoader</name>
    <message>
        <source>无法打开会话：</source>
        <translation>Cannot open the session: </translation>
    </message>
    <message>
        <source>无法读取文件：</source>
        <translation>Cannot read the file: </translation>
    </message>
    <message>
        <source>文件是空的，没有录制数据。</source>
        <translation>The file is empty: it holds no recording.</translation>
    </message>
    <message>
        <source>这不是文本文件，无法作为录制数据打开。</source>
        <translation>This is not a text file and cannot be opened as a recording.</translation>
    </message>
    <message>
        <source>这不是录制或导出的CSV文件：第一行应为 &quot;time/s,voltage/V,current/A&quot;。</source>
        <translation>This is not a recorded or exported CSV file: its first line should be &quot;time/s,voltage/V,current/A&quot;.</translation>
    </message>
    <message>
        <source>文件中没有可读的数据行。</source>
        <translation>The file holds no readable rows.</translation>
    </message>
</context>
<context>
    <name>SessionOpener</name>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开录制或导出的会话文件（Ctrl+O，或拖放文件到窗口）</source>
        <translation>Open a recorded or exported session (Ctrl+O, or drop the file onto the window)</translation>
    </message>
    <message>
        <source>打开会话</source>
        <translation>Open Session</translation>
    </message>
    <message>
        <source>会话文件 (*.csv *.meta.json *.packets.jsonl);;所有文件 (*)</source>
        <translation>Session files (*.csv *.meta.json *.packets.jsonl);;All files (*)</translation>
    </message>
</context>
<context>
    <name>SessionPacketModel</name>
    <message>
        <source>时间/s</source>
        <translation>Time/s</translation>
    </message>
</context>
<context>
    <name>SessionViewer</name>
    <message>
        <source>会话查看器</source>
        <translation>Session Viewer</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>显示整个会话</source>
        <translation>Show the whole session</translation>
    </message>
    <message>
        <source>清除标记</source>
        <translation>Clear Markers</translation>
    </message>
    <message>
        <source>单击图表放置标记 A 和 B（Esc 清除）</source>
        <translation>Click the chart to place markers A and B (Esc clears them)</translation>
    </message>
    <message>
        <source>叠加</source>
        <translation>Overlay</translation>
    </message>
    <message>
        <source>在此会话上叠加另一个会话的电压或电流曲线</source>
        <translation>Draw another session&apos;s voltage or current over this one</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>移除叠加</source>
        <translation>Remove Overlay</translation>
    </message>
    <message>
        <source>已取消打开。</source>
        <translation>Opening cancelled.</translation>
    </message>
    <message>
        <source>叠加失败：</source>
        <translation>Overlay failed: </translation>
    </message>
    <message>
        <source>正在读取 %1 …</source>
        <translation>Reading %1 …</translation>
    </message>
    <message>
        <source>无法打开 %1：</source>
        <translation>Cannot open %1: </translation>
    </message>
    <message>
        <source>无元数据（较早的录制或导出文件）</source>
        <translation>No metadata (an older recording or an export)</translation>
    </message>
    <message>
        <source>测试仪序列号：</source>
        <translation>Tester serial number: </translation>
    </message>
    <message>
        <source>软件版本：</source>
        <translation>Software version: </translation>
    </message>
    <message>
        <source>硬件版本：</source>
        <translation>Hardware version: </translation>
    </message>
    <message>
        <source>开始时间：</source>
        <translation>Started: </translation>
    </message>
    <message>
        <source>采样周期：%1 ms</source>
        <translation>Sample period: %1 ms</translation>
    </message>
    <message>
        <source>应用版本：</source>
        <translation>Application version: </translation>
    </message>
    <message>
        <source>备注：</source>
        <translation>Note: </translation>
    </message>
    <message>
        <source>%1 行，时长 %2 s</source>
        <translation>%1 rows, duration %2 s</translation>
    </message>
    <message>
        <source>；%1 行格式错误已跳过（第 %2 行）</source>
        <translation>; %1 malformed rows skipped (lines %2)</translation>
    </message>
    <message>
        <source>；%1 个 Qi 数据包</source>
        <translation>; %1 Qi packets</translation>
    </message>
    <message>
        <source>（%1 行无法读取：第 %2 行）</source>
        <translation> (%1 lines unreadable: lines %2)</translation>
    </message>
    <message>
        <source>；元数据：</source>
        <translation>; metadata: </translation>
    </message>
    <message>
        <source>单击图表放置标记 A 和 B 以查看区间统计</source>
        <translation>Click the chart to place markers A and B for the statistics between them</translation>
    </message>
    <message>
        <source>A：%1 s</source>
        <translation>A: %1 s</translation>
    </message>
    <message>
        <source>A–B：%1 s，%2 行</source>
        <translation>A–B: %1 s, %2 rows</translation>
    </message>
    <message>
        <source>电压 平均/最小/最大</source>
        <translation>Voltage mean/min/max</translation>
    </message>
    <message>
        <source>功率</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>    能量 %1 J（%2 Wh）    电荷 %3 mAh</source>
        <translation>    Energy %1 J (%2 Wh)    Charge %3 mAh</translation>
    </message>
    <message>
        <source>选择叠加的会话</source>
        <translation>Choose the session to overlay</translation>
    </message>
    <message>
        <source>会话文件 (*.csv *.meta.json *.packets.jsonl)</source>
        <translation>Session files (*.csv *.meta.json *.packets.jsonl)</translation>
    </message>
    <message>
        <source>起点对齐</source>
        <translation>Align at starts</translation>
    </message>
    <message>
        <source>标记对齐：%1</source>
        <translation>Align at marker: %1</translation>
    </message>
    <message>
        <source>此会话没有同名标记：请放置标记 A 作为对齐点。</source>
        <translation>This session has no marker of that name: place marker A where the overlay&apos;s marker belongs.</translation>
    </message>
</context>
<context>
    <name>SettingsSave</name>
    <message>
        <source>设置未保存</source>
        <translation>Settings Not Saved</translation>
    </message>
</context>
<context>
    <name>StationPanel</name>
    <message>
        <source>未发送的结果: %1</source>
        <translation>Unsent results: %1</translation>
    </message>
    <message>
        <source>结果数据库出错: %1</source>
        <translation>Results database error: %1</translation>
    </message>
    <message>
        <source>结果暂存于本地 results.db: %1</source>
        <translation>Result kept in the local results.db: %1</translation>
    </message>
    <message>
        <source>测试站</source>
        <translation>Test Station</translation>
    </message>
    <message>
        <source>未加载测试计划</source>
        <translation>No test plan loaded</translation>
    </message>
    <message>
        <source>加载计划</source>
        <translation>Load Plan</translation>
    </message>
    <message>
        <source>输入或扫描序列号后按回车</source>
        <translation>Type or scan the serial number, then Enter</translation>
    </message>
    <message>
        <source>results.db (或 postgresql://用户@主机/数据库)</source>
        <translation>results.db (or postgresql://user@host/database)</translation>
    </message>
    <message>
        <source>被测件</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>结果数据库</source>
        <translation>Results Database</translation>
    </message>
    <message>
        <source>报告格式</source>
        <translation>Report Format</translation>
    </message>
    <message>
        <source>开始测试</source>
        <translation>Start Test</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>规则</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>限值</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>测量值</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>首次失败</source>
        <translation>First Failure</translation>
    </message>
    <message>
        <source>测试计划无效: %1</source>
        <translation>The test plan is not valid: %1</translation>
    </message>
    <message>
        <source>测试计划: %1 (%2 s, %3 条规则)</source>
        <translation>Test plan: %1 (%2 s, %3 rules)</translation>
    </message>
    <message>
        <source>加载测试计划</source>
        <translation>Load Test Plan</translation>
    </message>
    <message>
        <source>测试计划 (*.json)</source>
        <translation>Test plans (*.json)</translation>
    </message>
    <message>
        <source>测试无法开始: %1</source>
        <translation>The test cannot start: %1</translation>
    </message>
    <message>
        <source>测试中…</source>
        <translation>Testing…</translation>
    </message>
    <message>
        <source>测试被停止</source>
        <translation>Test stopped</translation>
    </message>
    <message>
        <source>测试仪连接丢失</source>
        <translation>Tester connection lost</translation>
    </message>
    <message>
        <source>测试文件不完整: %1</source>
        <translation>The test&apos;s files are incomplete: %1</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>进行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>未判定</source>
        <translation>Not decided</translation>
    </message>
    <message>
        <source>%1 (未判定)</source>
        <translation>%1 (not decided)</translation>
    </message>
    <message>
        <source>失败的规则: %1</source>
        <translation>Failed rules: %1</translation>
    </message>
    <message>
        <source>报告: %1</source>
        <translation>Report: %1</translation>
    </message>
    <message>
        <source>请先连接测试仪</source>
        <translation>Connect a tester first</translation>
    </message>
    <message>
        <source>测试站设置无法保存: %1</source>
        <translation>The test station settings cannot be saved: %1</translation>
    </message>
</context>
<context>
    <name>StreamStatusLabel</name>
    <message>
        <source>测试仪数据流状态：无数据时显示“无数据”，链路上丢失的数据帧显示为“丢帧”</source>
        <translation>State of the tester&apos;s data stream: “No data” while no frame arrives; frames lost on the link are counted as “Lost frames”</translation>
    </message>
    <message>
        <source>无数据</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>丢帧 %1</source>
        <translation>Lost frames: %1</translation>
    </message>
</context>
<context>
    <name>TransparentFloatingWindow</name>
    <message>
        <source>电压 U</source>
        <translation>Voltage U</translation>
    </message>
    <message>
        <source>电流 I</source>
        <translation>Current I</translation>
    </message>
    <message>
        <source>功率 P</source>
        <translation>Power P</translation>
    </message>
    <message>
        <source>折叠</source>
        <translation>Fold</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Unfold</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>电压</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>功率</source>
        <translation>Power</translation>
    </message>
</context>
<context>
    <name>UnavailablePages</name>
    <message>
        <source>测试仪的命令集中没有协议调试命令, 本程序无法执行此页的操作</source>
        <translation>The tester&apos;s command set has no protocol debugging commands: this program cannot carry out this page&apos;s actions</translation>
    </message>
    <message>
        <source>测试仪的命令集中没有负载选择和充电控制命令; 电池模拟请使用“电池”页</source>
        <translation>The tester&apos;s command set has no load choice or charge control commands; for battery simulation use the &quot;Battery&quot; page</translation>
    </message>
    <message>
        <source>测试仪没有波形发生功能</source>
        <translation>The tester has no waveform generator</translation>
    </message>
</context>
<context>
    <name>VersionCheck</name>
    <message>
        <source>服务器在 %1 秒内没有应答</source>
        <translation>The server did not answer within %1 s</translation>
    </message>
    <message>
        <source>服务器的应答不是JSON对象</source>
        <translation>The server&apos;s answer is not a JSON object</translation>
    </message>
    <message>
        <source>版本信息解析失败</source>
        <translation>Could not read the version information</translation>
    </message>
    <message>
        <source>服务器的应答嵌套超过 %1 层</source>
        <translation>The server&apos;s answer nests deeper than %1 levels</translation>
    </message>
    <message>
        <source>服务器的应答超过 %1 字节</source>
        <translation>The server&apos;s answer is longer than %1 bytes</translation>
    </message>
    <message>
        <source>服务器在 %1 秒内没有发完应答</source>
        <translation>The server did not finish its answer within %1 s</translation>
    </message>
</context>
<context>
    <name>VeskMainwindow</name>
    <message>
        <source>连接与窗口</source>
        <translation>Connection and windows</translation>
    </message>
    <message>
        <source>正在更新</source>
        <translation>Updating</translation>
    </message>
    <message>
        <source>正在录制</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>录制仍在进行。退出将结束录制（已录制的数据会保存）。
确定要退出吗？</source>
        <translation>A recording is running. Quitting ends it (the data recorded so far is saved).
Quit anyway?</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>适应</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>手动</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>检测到Bootloader设备</source>
        <translation>Bootloader Device Detected</translation>
    </message>
    <message>
        <source>未找到Quarn</source>
        <translation>Quarn Not Found</translation>
    </message>
    <message>
        <source>Bootloader模式</source>
        <translation>Bootloader mode</translation>
    </message>
    <message>
        <source>Bootloader设备已连接</source>
        <translation>Bootloader Device Connected</translation>
    </message>
    <message>
        <source>Quarn  无线充电测试仪上位机</source>
        <translation>Quarn  Wireless Charging Tester</translation>
    </message>
    <message>
        <source>已连接</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>连接已断开</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source> Quarn 无线充电测试仪 上位机</source>
        <translation> Quarn Wireless Charging Tester</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>确定要打开输出?</source>
        <translation>Switch the output on?</translation>
    </message>
    <message>
        <source>设置未保存</source>
        <translation>Settings Not Saved</translation>
    </message>
    <message>
        <source>检测到设备处于Bootloader模式：%1

这通常意味着设备需要进行固件升级。
是否要连接此设备进行固件更新？</source>
        <translation>The tester on %1 is in bootloader mode.

This usually means its firmware needs updating.
Connect to it for a firmware update?</translation>
    </message>
    <message>
        <source>设备已连接（Bootloader模式）：%1

现在可以进行固件更新操作。
请点击菜单中的&apos;固件更新&apos;选项。</source>
        <translation>Tester connected in bootloader mode: %1

You can now update its firmware:
choose &quot;Firmware Update&quot; in the menu.</translation>
    </message>
    <message>
        <source>%1 (正常模式)</source>
        <translation>%1 (normal mode)</translation>
    </message>
    <message>
        <source>%1 (Bootloader模式)</source>
        <translation>%1 (bootloader mode)</translation>
    </message>
</context>
<context>
    <name>VeskUpdates</name>
    <message>
        <source>软件/固件更新</source>
        <translation>Software/Firmware Update</translation>
    </message>
    <message>
        <source>检查中...</source>
        <translation>Checking...</translation>
    </message>
    <message>
        <source>发现新版本</source>
        <translation>New Version Available</translation>
    </message>
    <message>
        <source>检测到新版本: </source>
        <translation>New version found: </translation>
    </message>
    <message>
        <source>当前版本: </source>
        <translation>Current version: </translation>
    </message>
    <message>
        <source>

是否立即前往下载页面？</source>
        <translation>

Open the download page now?</translation>
    </message>
    <message>
        <source>上位机版本：已是最新版本</source>
        <translation>Host version: up to date</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>当前已是最新版本</source>
        <translation>You have the latest version</translation>
    </message>
    <message>
        <source>上位机版本：检查更新失败</source>
        <translation>Host version: update check failed</translation>
    </message>
    <message>
        <source>更新检查失败</source>
        <translation>Update Check Failed</translation>
    </message>
    <message>
        <source>检查更新时发生错误：</source>
        <translation>Error while checking for updates: </translation>
    </message>
    <message>
        <source>已打开下载页面: </source>
        <translation>Opened the download page: </translation>
    </message>
    <message>
        <source>没有可用的浏览器</source>
        <translation>no browser available</translation>
    </message>
    <message>
        <source>打开下载页面失败: </source>
        <translation>Failed to open the download page: </translation>
    </message>
    <message>
        <source>下载链接</source>
        <translation>Download Link</translation>
    </message>
    <message>
        <source>请手动打开以下链接下载最新版本：</source>
        <translation>Please open this link to download the latest version:</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>无法打开高级固件界面: </source>
        <translation>Cannot open the advanced firmware tool: </translation>
    </message>
</context>
</TS>
